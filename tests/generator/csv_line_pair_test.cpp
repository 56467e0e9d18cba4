#include "csv_line_pair.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "phi_math.h"
#include "printf_lines.h"
#include "seeded_random.h"
#include "strands.h"

namespace {

#if defined(__SSE2__) && defined(__x86_64__)
constexpr bool kQuickPathBuilt = true;
#else
constexpr bool kQuickPathBuilt = false;
#endif

// Runs the quick writer on one pair; a pair it takes must come out as printf's, one it declines
// leaves the plain writer to do it. Counts both.
struct PairChecker {
    uint64_t quick = 0;
    uint64_t declined = 0;
    uint64_t failures = 0;

    void check(size_t index, const SpiralPoint& first, const SpiralPoint& second) {
        char digits[24] = {};
        int length = snprintf(digits, sizeof digits, "%zu", index);
        char name[16] = {};
        const char* full = kGeometries[first.geometry].name;
        memcpy(name, full, strlen(full));
        LinePairText text{digits, static_cast<size_t>(length), name, strlen(full)};
        char out[kLinePairRoom + 64];
        memset(out, '#', sizeof out);
        char* end = write_line_pair(out, text, first, second);
        if (end == nullptr) {
            ++declined;
            return;
        }
        ++quick;
        std::string expected = printf_pair(index, first, second);
        std::string actual(out, end);
        if (expected != actual && ++failures <= 10) {
            ADD_FAILURE() << std::hexfloat << "x " << first.x << " y " << first.y << " z " << first.z
                          << " phase " << first.phase << " amplitude " << first.amplitude << " x2 "
                          << second.x << " y2 " << second.y << "\nexpected " << expected << "got      "
                          << actual;
        }
    }
};

// Values where the rounding of a column can go wrong: ties and the doubles next to them, the
// carries into a new whole digit (9.9999995, 99.9999995), the limits of each column's range,
// signed zeros and the values no column takes quickly.
std::vector<double> hard_values() {
    std::vector<double> values;
    const double kCentres[] = {0.0,        0.0000005,       0.0000015,     0.5,
                               1.0,        9.9999995,       10.0,          15.0000005,
                               99.9999995, 99.999999,       100.0,         999999.9999995,
                               1e7,        99999999.99,     99999999.9999, 1.00000005e8,
                               1e8,        0x1.0p51 / 1e6,  2.5e-7,        1.25e-6,
                               0.1234565,  3.0517578125e-5, 1e-9,          9.9999995e-8,
                               1.0000005,  9.9999995e1,     1e15,          1e22,
                               1e23,       DBL_MIN,         DBL_TRUE_MIN,  DBL_MAX};
    for (double c : kCentres) {
        double up = c;
        double down = c;
        values.push_back(c);
        values.push_back(-c);
        for (int k = 0; k < 3; ++k) {
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
            values.push_back(up);
            values.push_back(down);
            values.push_back(-up);
        }
    }
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    return values;
}

}  // namespace

// Every point generation makes for a genome of random letters, and a genome longer than any
// here, whose phases run to eight whole digits: the quick writer takes nearly every pair and
// writes printf's text.
TEST(WriteLinePair, MatchesPrintfOnGeneratedPoints) {
    init_fibonacci_cache();
    SeededRandom random{2024};
    const char kLetters[] = "ATGCNRYWZ";
    const size_t kLength = 400000;
    std::string sequence(kLength, 'A');
    for (char& c : sequence) {
        c = kLetters[random.below(9)];
    }
    Genome genome{sequence.data(), kLength, nullptr};
    SpiralState* state = create_spiral_state(kLength);
    ASSERT_NE(nullptr, state);
    generate_strands(state, &genome, kLength);
    PairChecker checker;
    for (size_t i = 0; i < kLength; ++i) {
        checker.check(i, state->strand1[i], state->strand2[i]);
    }
    // The same points at the far end of a 40-million-base genome's phases.
    for (size_t i = 0; i < kLength; i += 7) {
        SpiralPoint first = state->strand1[i];
        SpiralPoint second = state->strand2[i];
        first.phase = second.phase = static_cast<double>(40000000 - i) * 2.399963229728653;
        checker.check(40000000 - i, first, second);
    }
    free_spiral_state(state);
    EXPECT_EQ(0u, checker.failures);
    if (kQuickPathBuilt) {
        // A phase of many digits, scaled, is a half-integer in double once in a few hundred times:
        // the plain writer's exact path takes those.
        EXPECT_LT(checker.declined * 100, checker.quick) << checker.declined << " declined";
    } else {
        EXPECT_EQ(0u, checker.quick);
    }
}

// Each hard value in each column, the others ordinary; and random magnitudes over every range a
// column may hold, with the rounding's halfway points nearby.
TEST(WriteLinePair, MatchesPrintfOrDeclines) {
    const SpiralPoint kBase{1.5, -2.25, 3.0, 7.19988968918596, 12.115689172718728, 3, 'C'};
    PairChecker checker;
    std::vector<double> values = hard_values();
    for (double v : values) {
        for (int column = 0; column < 7; ++column) {
            SpiralPoint first = kBase;
            SpiralPoint second = kBase;
            second.x = 0.25;
            second.y = -0.75;
            double* fields[7] = {&first.x,         &first.y,  &first.z, &first.phase,
                                 &first.amplitude, &second.x, &second.y};
            *fields[column] = v;
            second.z = first.z;
            second.phase = first.phase;
            second.amplitude = first.amplitude;
            checker.check(column, first, second);
        }
    }
    SeededRandom random{99};
    for (int i = 0; i < 300000; ++i) {
        SpiralPoint p{};
        double* fields[7] = {&p.x, &p.y, &p.z, &p.phase, &p.amplitude, nullptr, nullptr};
        for (int f = 0; f < 5; ++f) {
            double magnitude = std::pow(10.0, random.uniform(-8.0, f == 3 ? 9.0 : 2.5));
            if ((random.next() & 3) == 0) {
                // (w + 1/2) 10^-6 or (d + 1/2) 10^(e - 6): next to a halfway point of the sixth
                // decimal or of the seventh significant digit.
                double scale = f == 4 ? std::pow(10.0, std::floor(std::log10(magnitude)) - 6) : 1e-6;
                magnitude = (std::floor(magnitude / scale) + 0.5) * scale;
                for (uint64_t k = random.below(4); k > 0; --k) {
                    magnitude = std::nextafter(magnitude, (random.next() & 1) != 0 ? INFINITY : 0.0);
                }
            }
            *fields[f] = (random.next() & 1) != 0 ? -magnitude : magnitude;
        }
        p.geometry = static_cast<int32_t>(random.below(8));
        p.base = "ATGCNRYW"[p.geometry];
        SpiralPoint q = p;
        q.x = random.uniform(-100.0, 100.0);
        q.y = random.uniform(-100.0, 100.0);
        checker.check(random.below(1000000000), p, q);
    }
    EXPECT_EQ(0u, checker.failures);
    if (kQuickPathBuilt) {
        EXPECT_GT(checker.quick, 100000u);
    }
}

// Strand 2 shares strand 1's text only where its fields from z on are the same bits.
TEST(WriteLinePair, DeclinesPairsThatDiffer) {
    struct Case {
        const char* what;
        void (*change)(SpiralPoint*);
    };
    static const Case kCases[] = {
        {"z", [](SpiralPoint* p) { p->z = std::nextafter(p->z, 1.0); }},
        {"phase", [](SpiralPoint* p) { p->phase += 1.0; }},
        {"amplitude's sign", [](SpiralPoint* p) { p->amplitude = -p->amplitude; }},
        {"zero's sign", [](SpiralPoint* p) { p->z = -p->z; }},
        {"geometry", [](SpiralPoint* p) { p->geometry = 4; }},
        {"base", [](SpiralPoint* p) { p->base = 'Q'; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SpiralPoint first{1.5, -2.25, 0.0, 7.2, 12.1, 3, 'C'};
        SpiralPoint second = first;
        c.change(&second);
        char out[kLinePairRoom];
        char digits[24] = "7";
        char name[16] = "Tetrahedron";
        EXPECT_EQ(nullptr, write_line_pair(out, LinePairText{digits, 1, name, 11}, first, second));
    }
}
