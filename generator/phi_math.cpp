/*
 * Evaluates a Fibonacci-like function at real arguments and combines it with a prime and a power
 * into one signed amplitude. dn_operator feeds the same n + beta to fibonacci_value and prime_at.
 * Whole arguments from 0 to 99 are read from a table that stays all zeros until
 * init_fibonacci_cache has run, so that call comes first.
 */
#include "phi_math.h"

#include <cmath>

namespace {

constexpr int kCacheSize = 100;
constexpr double kCutOff = 100.0;
constexpr double kRadicandFloor = 1e-15;

const int32_t kPrimes[50] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,
    61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139,
    149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229,
};

double fibonacci_cache[kCacheSize];

double closed_form(double x) {
    double a = pow(kPhi, x) / kSqrt5;
    double c = cos(kPi * x);
    double d = pow(kInversePhi, x) * c;
    return a - d;
}

}  // namespace

void init_fibonacci_cache() {
    for (int i = 0; i < kCacheSize; ++i) {
        fibonacci_cache[i] = closed_form(static_cast<double>(i));
    }
}

double fibonacci_value(double x) {
    if (x >= 0.0 && x < kCutOff && floor(x) == x) {
        return fibonacci_cache[static_cast<int>(x)];
    }
    // 100 itself is neither cached nor above the cut-off, so it goes on to the closed form, as
    // negative arguments do.
    if (x > kCutOff) {
        return 0.0;
    }
    return closed_form(x);
}

double prime_at(double n, double beta) {
    double s = floor(n + beta);
    int32_t j = static_cast<int32_t>(s);
    // The remainder truncates toward zero, so j from -50 to -1 counts back from the table's end.
    int32_t index = (j + 50) % 50;
    return static_cast<double>(kPrimes[index]);
}

double dn_operator(double n, double beta, double r, double k, double omega, double b) {
    double f = fibonacci_value(n + beta);
    double p = prime_at(n, beta);
    double power = pow(b, n + beta);
    double t = kPhi * fabs(f) * power * p * omega;  // left to right, in this order
    t = fmax(t, kRadicandFloor);
    double a = sqrt(t) * pow(r, k);
    // The root was taken of |f|, so the sign returns here: at n + beta = 0, f is about 0.447 - 1 =
    // -0.553 and the amplitude is negative.
    if (f < 0.0) {
        a = -a;
    }
    return a;
}
