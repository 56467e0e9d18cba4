/*
 * Checks generate_strands in four ways: against worked values, for the fields both strands share,
 * for the number of points made, and bit for bit against a slower reference. Most tests go through
 * generate, which wraps a string in a temporary Genome and returns an owned state that may be
 * null, so each caller asserts on it before reading points. The Fibonacci cache has to be filled
 * before any point is computed, which a global test environment takes care of.
 */
#include "strands.h"

#include <cstring>
#include <string>

#include "geometry.h"
#include "owned_records.h"
#include "phi_math.h"
#include "seeded_random.h"
#include "test_support.h"

using test_support::expect_close;

namespace {

class Cache : public testing::Environment {
   public:
    void SetUp() override { init_fibonacci_cache(); }
};
// Registering from a static initializer puts the environment in place before main starts the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new Cache);

struct PointCase {
    const char* what;
    const char* sequence;
    size_t index;
    int strand;
    double x, y, z, phase, amplitude;  // NaN: not checked
    int32_t geometry;
    char base;
};

// The builtin is a constant expression, which std::nan need not be.
constexpr double kSkip = __builtin_nan("");

// The worked values of the amplitude carry fewer digits than a double: within one part in 10^12.
void expect_value(double expected, double actual, const char* field, double rel = 0.0) {
    SCOPED_TRACE(field);
    // Only NaN differs from itself, so this skips the fields marked kSkip.
    if (expected == expected) {
        expect_close(expected, actual, 2, rel);
    }
}

// Both strands of the first capacity points of sequence, as the driver has them generated.
OwnedSpiralState generate(const std::string& sequence, size_t capacity) {
    // The genome borrows the string's characters and lives only for this call; the cast is there
    // because its sequence pointer is not const.
    Genome genome{const_cast<char*>(sequence.data()), sequence.size(), nullptr};
    OwnedSpiralState state(create_spiral_state(capacity));
    if (state != nullptr) {
        generate_strands(state.get(), &genome, capacity);
    }
    // A refused allocation is returned as null, since ASSERT_* can't be used in a function that
    // returns a value.
    return state;
}

}  // namespace

TEST(GenerateStrands, WorkedPoints) {
    // Strand 2 of ACGT point 1 by hand: geometry 3 turns the angle by -3 steps of
    // 137.50776405003785 degrees and the index by +1, so -2 steps in all. With t = 0.25 the radius
    // is 15 * (1 - 0.125) = 13.125, and adding 0.5 to x and taking 0.5 from y gives 1.647 and
    // 12.575. The phase isn't reduced to one turn: point 3 has 7.19988968918596, more than 2 pi.
    static const PointCase kCases[] = {
        // The Fibonacci value at 0 is negative, and so is the amplitude.
        {"single A, strand 1", "A", 0, 1, 15.005, 0.005, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {"single A, strand 2", "A", 0, 2, 15.5, -0.5, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {"ACGT point 0", "ACGT", 0, 1, 15.005, 0.007, 0.001, 0.0, kSkip, 0, 'A'},
        // Geometry 3: omega below 1 and a negative exponent.
        {"ACGT point 1, strand 1", "ACGT", 1, 1, kSkip, kSkip, kSkip, 2.399963229728653, 12.115689172718728,
         3, 'C'},
        {"ACGT point 1, strand 2", "ACGT", 1, 2, 1.64746263691011, 12.574744911350862, kSkip,
         2.399963229728653, 12.115689172718728, 3, 'C'},
        {"ACGT point 3 wraps its offsets", "ACGT", 3, 1, kSkip, kSkip, 6.014000000000001, 7.19988968918596,
         kSkip, 1, 'T'},
    };
    for (const PointCase& c : kCases) {
        SCOPED_TRACE(c.what);
        OwnedSpiralState state = generate(c.sequence, strlen(c.sequence));
        ASSERT_NE(nullptr, state.get());
        const SpiralPoint& p = (c.strand == 1 ? state->strand1 : state->strand2)[c.index];
        expect_value(c.x, p.x, "x");
        expect_value(c.y, p.y, "y");
        expect_value(c.z, p.z, "z");
        expect_value(c.phase, p.phase, "phase");
        expect_value(c.amplitude, p.amplitude, "amplitude", 1e-12);
        EXPECT_EQ(c.geometry, p.geometry);
        EXPECT_EQ(c.base, p.base);
    }
}

TEST(GenerateStrands, StrandTwoSharesAllButXAndY) {
    const std::string sequence = "GATTACANRYWKCCG";
    OwnedSpiralState state = generate(sequence, sequence.size());
    ASSERT_NE(nullptr, state.get());
    for (size_t i = 0; i < state->count; ++i) {
        SCOPED_TRACE(i);
        const SpiralPoint& a = state->strand1[i];
        const SpiralPoint& b = state->strand2[i];
        // Exact equality is meant here, with no ulp allowance: strand 2 has to carry the very
        // values of strand 1.
        EXPECT_EQ(a.z, b.z);
        EXPECT_EQ(a.phase, b.phase);
        EXPECT_EQ(a.amplitude, b.amplitude);
        EXPECT_EQ(a.geometry, b.geometry);
        EXPECT_EQ(a.base, b.base);
        EXPECT_EQ(sequence[i], a.base);
    }
}

TEST(GenerateStrands, CountIsTheSmallerOfRequestAndLength) {
    struct Case {
        const char* sequence;
        size_t capacity;
        size_t expected_count;
    };
    static const Case kCases[] = {
        {"ACGTACGT", 0, 0}, {"ACGTACGT", 3, 3}, {"ACGTACGT", 8, 8}, {"ACGT", 100, 4}, {"", 10, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sequence << " / " << c.capacity);
        std::string sequence = c.sequence;
        Genome genome{sequence.data(), sequence.size(), nullptr};
        OwnedSpiralState state(create_spiral_state(c.capacity));
        ASSERT_NE(nullptr, state.get());
        // Points past the count must stay as they were, so the arrays are filled first.
        memset(state->strand1, 0x5A, c.capacity * sizeof(SpiralPoint));
        generate_strands(state.get(), &genome, c.capacity);
        EXPECT_EQ(c.expected_count, state->count);
        EXPECT_EQ(c.capacity, state->capacity);
        // For ACGT with room for 100, points 4 to 99 must still hold the fill pattern, seen here
        // through the four bytes of geometry.
        for (size_t i = c.expected_count; i < c.capacity; ++i) {
            EXPECT_EQ(0x5A5A5A5A, state->strand1[i].geometry);
        }
    }
}

namespace {

// Strand generation step by step, each strand computed on its own: the shared evaluation in
// generate_strands must give exactly these values.
void reference_strands(SpiralState* state, const Genome* genome, size_t requested) {
    size_t n = requested < genome->length ? requested : genome->length;
    for (size_t i = 0; i < n; ++i) {
        char c = genome->sequence[i];
        // Both calls fill a complete point; strand 2 then keeps everything but x and y, which are
        // overwritten below.
        compute_strand_point(&state->strand1[i], i, c, genome, 15.0);
        compute_strand_point(&state->strand2[i], i, c, genome, 15.0);
        int32_t g = geometry_for_base(c);
        // Results are compared bit for bit, so the order of operations in these formulas matters:
        // regrouping the factors can change the last bit.
        double psi2 = static_cast<double>(0 - g) * 137.50776405003785 * kPi / 180.0;
        double theta = static_cast<double>(i) * 137.50776405003785 * kPi / 180.0;
        // The divisor is the genome's length, not n, so a run over a prefix yields the same points
        // as the start of a full run.
        double t = static_cast<double>(i) / static_cast<double>(genome->length);
        // The radius shrinks from 15 towards 0 along the genome, and the floor of 0.5 takes over
        // from about t = 0.978.
        double r2 = fmax(15.0 * (1.0 - pow(t, 1.5)), 0.5);
        state->strand2[i].x = r2 * cos(theta + psi2) + 0.5;
        state->strand2[i].y = r2 * sin(theta + psi2) - 0.5;
    }
    state->count = n;
}

// Stricter than ==, which takes 0.0 and -0.0 for equal, and it lets a NaN match an identical NaN.
bool same_bits(double a, double b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(GenerateStrands, SharedEvaluationEqualsStepByStep) {
    static const char kLetters[] = "ACGTACGTACGTNRYWKSMBDHVXZ";
    SeededRandom random{2024};
    std::string sequence(50000, 'A');
    for (char& c : sequence) {
        // The -1 leaves out the terminating NUL, so the draw is among 25 letters, 12 of them from
        // the three runs of ACGT.
        c = kLetters[random.below(sizeof kLetters - 1)];
    }
    struct Case {
        size_t requested;
    };
    static const Case kCases[] = {{50000}, {1000}};  // the whole genome, and a prefix of it
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.requested);
        Genome genome{sequence.data(), sequence.size(), nullptr};
        OwnedSpiralState fast = generate(sequence, c.requested);
        OwnedSpiralState plain(create_spiral_state(c.requested));
        ASSERT_NE(nullptr, fast.get());
        ASSERT_NE(nullptr, plain.get());
        reference_strands(plain.get(), &genome, c.requested);
        // Asserted before the loop, which indexes both states by the count of one.
        ASSERT_EQ(plain->count, fast->count);
        // Counted and checked once, so a broad divergence gives one failure instead of up to
        // 100000.
        size_t mismatches = 0;
        for (size_t i = 0; i < fast->count; ++i) {
            const SpiralPoint* pairs[2][2] = {{&fast->strand1[i], &plain->strand1[i]},
                                              {&fast->strand2[i], &plain->strand2[i]}};
            for (const auto& pair : pairs) {
                const SpiralPoint& a = *pair[0];
                const SpiralPoint& b = *pair[1];
                // Compared field by field because a memcmp of whole points would also read padding
                // bytes, whose content is unspecified.
                bool same = same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) &&
                            same_bits(a.phase, b.phase) && same_bits(a.amplitude, b.amplitude) &&
                            a.geometry == b.geometry && a.base == b.base;
                mismatches += same ? 0 : 1;
            }
        }
        EXPECT_EQ(0u, mismatches);
    }
}
