#include "phi_math.h"

#include <cmath>
#include <limits>

#include "test_support.h"

using test_support::expect_close;

namespace {

class PhiMath : public testing::Environment {
   public:
    void SetUp() override { init_fibonacci_cache(); }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new PhiMath);

}  // namespace

TEST(FibonacciValue, WorkedValues) {
    struct Case {
        double x;
        double expected;
    };
    static const Case kCases[] = {
        {0.0, -0.5527864045000421},  // 1/sqrt5 - 1: negative
        {1.0, 1.3416407864998738},
        {2.0, 0.7888543819998316},  // smaller than at 1
        {3.0, 2.1304951684997055},
        {2.5, 1.4893065462657091},   // closed form, non-integral
        {-1.0, 1.8944271909999157},  // closed form, negative
        {99.0, 2.189229958345559e20},
        {100.0, 3.542248481792631e20},  // the boundary itself is not cut
        {100.5, 0.0},
        {1e9, 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        expect_close(c.expected, fibonacci_value(c.x), 2);
    }
}

TEST(FibonacciValue, CacheEqualsClosedFormAndNanPassesThrough) {
    // Integral arguments come from the cache, the others from the closed form: the two must agree
    // where they meet, so a value just off an integer lies next to the cached one.
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        double below = std::nextafter(static_cast<double>(i), -1.0);
        EXPECT_NEAR(fibonacci_value(i), fibonacci_value(below), 1e-9 * (1.0 + std::fabs(fibonacci_value(i))));
    }
    EXPECT_TRUE(std::isnan(fibonacci_value(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PrimeAt, SelectsCyclically) {
    struct Case {
        double n;
        double beta;
        double expected;
    };
    static const Case kCases[] = {
        {0, 0, 2},    {3, 0.5, 7},  {7, 0.99, 19}, {49, 0, 229},
        {50, 0.2, 2}, {-1, 0, 229}, {-50, 0, 2},   {1, 0.999, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.n << " + " << c.beta);
        EXPECT_EQ(c.expected, prime_at(c.n, c.beta));
    }
}

TEST(DnOperator, WorkedValues) {
    struct Case {
        const char* what;
        double n, beta, r, k, omega, b;
        double expected;
        double rel;  // 0: within 2 ulp; else relative tolerance for values given to fewer digits
    };
    static const Case kCases[] = {
        {"first point of an A genome", 0, 0, 15, 0.064681, 1.015269, 2, -1.6056423563102, 1e-12},
        {"geometry 3 at a quarter", 3, 0.25, 10, 0.179034, 1.110649, 2, 24.9715367938, 1e-10},
        {"negative product floored", 2, 0.5, 4, 0.5, -1, 2, 6.324555320336758e-08, 0.0},
        {"zero omega floored, sign of F kept", 0, 0, 1, 1, 0, 2, -3.1622776601683794e-08, 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        expect_close(c.expected, dn_operator(c.n, c.beta, c.r, c.k, c.omega, c.b), 2, c.rel);
    }
}
