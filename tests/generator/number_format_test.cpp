#include "number_format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "seeded_random.h"

namespace {

using Formatter = char* (*)(char*, double);

struct Checker {
    Formatter format;
    const char* printf_format;
    uint64_t checked = 0;
    uint64_t failures = 0;

    void check(double v) {
        char expected[512];
        char actual[kMaxNumberText + 16];
        int n = snprintf(expected, sizeof expected, printf_format, v);
        char* end = format(actual, v);
        ++checked;
        if (static_cast<int>(end - actual) != n || memcmp(expected, actual, static_cast<size_t>(n)) != 0) {
            if (++failures <= 10) {
                ADD_FAILURE() << printf_format << " of " << std::hexfloat << v << ": expected " << expected
                              << ", got " << std::string(actual, end);
            }
        }
    }
    // v and its neighbours up to four ulps away on either side: where a scaled value rounded in
    // double may land on a half-integer and the exact path has to decide.
    void check_ulps_around(double v) {
        double up = v;
        double down = v;
        check(v);
        for (int k = 0; k < 4; ++k) {
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
            check(up);
            check(down);
        }
    }
    // A value and its two neighbours, where rounding decisions flip.
    void check_around(double v) {
        check(v);
        check(std::nextafter(v, INFINITY));
        check(std::nextafter(v, -INFINITY));
        check(-v);
    }
};

const double kEdgeValues[] = {
    0.0,
    -0.0,
    0.0000005,
    -0.0000005,
    1e-7,
    -1e-7,
    0.5,
    1.0,
    9.9999995,
    0.9999995,
    999999.9999995,
    0x1.0p39,
    0x1.fffffffffffffp38,
    1e-16,
    9.9999995e-17,
    1e-17,
    123456789012.0,
    1e15,
    1e22,
    1e23,
    DBL_MIN,
    DBL_TRUE_MIN,
    DBL_MAX,
    -DBL_MAX,
    3.1622776601683794e-08,
    15.005,
    15.5,
    -0.5,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
};

}  // namespace

TEST(FormatFixed6, MatchesPrintf) {
    Checker checker{format_fixed6, "%.6f"};
    SeededRandom rng{12345};
    for (double v : kEdgeValues) {
        checker.check_around(v);
    }
    // The CSV's columns: coordinates, heights, phases up to a whole genome's worth of steps.
    for (int i = 0; i < 4000000; ++i) {
        checker.check(rng.uniform(-16.0, 16.0));
        checker.check(rng.uniform(0.0, 10.0));
        checker.check(rng.uniform(0.0, 4.1e7));
    }
    // Exact ties at the sixth decimal are odd multiples of 2^-7; rounding goes to even.
    for (int i = 0; i < 1000000; ++i) {
        double tie = static_cast<double>((rng.next() >> 24) | 1) / 128.0;
        checker.check_around(tie);
    }
    // Anything at all: subnormals, huge values (slow for printf: hundreds of digits), NaNs.
    for (int i = 0; i < 300000; ++i) {
        checker.check(rng.any_bits());
    }
    EXPECT_EQ(0u, checker.failures) << "of " << checker.checked;
}

TEST(FormatSci6, MatchesPrintf) {
    Checker checker{format_sci6, "%.6e"};
    SeededRandom rng{67890};
    for (double v : kEdgeValues) {
        checker.check_around(v);
    }
    // The amplitude column: magnitudes from the floored 3e-8 up to beyond any genome's values.
    for (int i = 0; i < 8000000; ++i) {
        double magnitude = std::pow(10.0, rng.uniform(-9.0, 4.0));
        checker.check((rng.next() & 1) != 0 ? magnitude : -magnitude);
    }
    // Exact ties at the seventh significant digit: (d + 1/2) * 10^-j = w / 2^(j+1), w odd.
    for (int i = 0; i < 1000000; ++i) {
        int j = 1 + static_cast<int>(rng.next() % 10);
        double lo = std::ldexp(std::pow(10.0, 6 - j), j + 1);
        double w = std::floor(rng.uniform(lo, 10.0 * lo));
        if (std::fmod(w, 2.0) == 0.0) {
            w += 1.0;
        }
        checker.check_around(std::ldexp(w, -(j + 1)));
    }
    for (int i = 0; i < 2000000; ++i) {
        checker.check(rng.any_bits());
    }
    EXPECT_EQ(0u, checker.failures) << "of " << checker.checked;
}

// Both formatters round in double where that provably gives printf's digits and in exact integers
// otherwise; these sweeps stay next to the values where the two could part: the halfway points
// of the sixth decimal (and of the seventh significant digit), whether or not they are exact
// doubles, over every magnitude the quick path takes.
TEST(FormatFixed6, MatchesPrintfNextToEveryKindOfTie) {
    Checker checker{format_fixed6, "%.6f"};
    SeededRandom rng{2468};
    for (int i = 0; i < 1000000; ++i) {
        // (w + 1/2) / 10^6 for a w of 1 to 45 bits: the nearest double and four ulps around it.
        uint64_t w = rng.next() >> (19 + rng.next() % 44);
        double near_tie = (static_cast<double>(w) + 0.5) / 1e6;
        checker.check_ulps_around(near_tie);
        checker.check(-near_tie);
    }
    EXPECT_EQ(0u, checker.failures) << "of " << checker.checked;
}

TEST(FormatSci6, MatchesPrintfNextToEveryKindOfTie) {
    Checker checker{format_sci6, "%.6e"};
    SeededRandom rng{1357};
    for (int i = 0; i < 1000000; ++i) {
        // d.dddddd5 * 10^e, and 9.9999995 * 10^e where the exponent itself moves up.
        int e = static_cast<int>(rng.next() % 40) - 25;
        double digits =
            (rng.next() & 7) == 0 ? 9999999.0 : static_cast<double>(1000000 + rng.next() % 9000000);
        double near_tie = (digits + 0.5) * std::pow(10.0, e - 6);
        checker.check_ulps_around(near_tie);
        checker.check(-near_tie);
    }
    EXPECT_EQ(0u, checker.failures) << "of " << checker.checked;
}

TEST(FormatIntegers, MatchPrintf) {
    static const uint64_t kUnsigned[] = {0, 9, 10, 99, 100, 12345, 4294967295u, 18446744073709551615u};
    for (uint64_t v : kUnsigned) {
        char expected[32];
        char actual[32];
        int n = snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
        EXPECT_EQ(std::string(expected, static_cast<size_t>(n)), std::string(actual, format_u64(actual, v)));
    }
    static const int32_t kSigned[] = {0, 7, -1, -10, 2147483647, -2147483647 - 1};
    for (int32_t v : kSigned) {
        char expected[32];
        char actual[32];
        int n = snprintf(expected, sizeof expected, "%d", v);
        EXPECT_EQ(std::string(expected, static_cast<size_t>(n)), std::string(actual, format_i32(actual, v)));
    }
    SeededRandom rng{4242};
    for (int i = 0; i < 1000000; ++i) {
        uint64_t v = rng.next() >> (rng.next() % 64);
        char expected[32];
        char actual[32];
        int n = snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
        ASSERT_EQ(std::string(expected, static_cast<size_t>(n)), std::string(actual, format_u64(actual, v)));
    }
}
