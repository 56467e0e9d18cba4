// Helpers shared by the generator tests: ulp distances and comparisons within them. Scratch files
// and folders come from the tests' support library (scratch.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// Distance in units in the last place between two finite doubles of any sign.
inline uint64_t ulp_distance(double a, double b) {
    auto key = [](double v) {
        int64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits < 0 ? INT64_MIN - bits : bits;  // monotonic over the reals
    };
    int64_t ka = key(a);
    int64_t kb = key(b);
    return ka > kb ? static_cast<uint64_t>(ka) - static_cast<uint64_t>(kb)
                   : static_cast<uint64_t>(kb) - static_cast<uint64_t>(ka);
}

// Expected value within max_ulps, or, where the worked value has fewer digits, within rel.
inline void expect_close(double expected, double actual, uint64_t max_ulps, double rel = 0.0) {
    if (rel > 0.0) {
        EXPECT_NEAR(expected, actual, std::fabs(expected) * rel) << "expected " << expected;
    } else {
        EXPECT_LE(ulp_distance(expected, actual), max_ulps) << "expected " << expected << ", got " << actual;
    }
}

}  // namespace test_support
