// Real-argument Fibonacci closed form, prime lookup and the D_n operator.
#pragma once

#include <cstdint>

constexpr double kPhi = 1.618033988749895;
constexpr double kSqrt5 = 2.23606797749979;
constexpr double kInversePhi = 0.6180339887498949;
constexpr double kPi = 3.141592653589793;

// Fills the cache of G(0) to G(99); call once before any other function here.
void init_fibonacci_cache();

// G(x) = phi^x / sqrt5 - (1/phi)^x cos(pi x); cached for integral 0 <= x < 100, 0.0 above 100.
double fibonacci_value(double x);

// kPrimes[(j + 50) mod 50] as a double, with j = floor(n + beta) and the remainder truncated
// toward zero. Precondition: floor(n + beta) lies in [-50, 2^31 - 51], where j is an int32_t and
// the index is 0 to 49 (helixgen passes n + beta from 0 to just under 8).
double prime_at(double n, double beta);

// Signed amplitude sigma * sqrt(max(phi |F| b^(n+beta) P omega, 1e-15)) * r^k.
double dn_operator(double n, double beta, double r, double k, double omega, double b);
