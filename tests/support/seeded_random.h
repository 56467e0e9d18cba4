// The one fixed-seed generator of the tests' random inputs (SplitMix64): the same seed gives the
// same inputs on every run and every machine. Tests compare two code paths on these inputs, so
// none depends on the exact stream.
#ifndef HELIX_SEEDED_RANDOM_H
#define HELIX_SEEDED_RANDOM_H

#include <stdint.h>
#include <string.h>

struct SeededRandom {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1, n > 0.
    uint64_t below(uint64_t n) { return next() % n; }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1.0p-53);
    }
    // Any 64 bits as a double: NaNs, infinities and subnormals included.
    double any_bits() {
        uint64_t bits = next();
        double v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
};

#endif  // HELIX_SEEDED_RANDOM_H
