// Helpers shared by the engine's tests: random genomes and the fixtures folder; scratch files
// and the seeded generator come from the tests' support library.
#ifndef VELKOR_TEST_SUPPORT_H
#define VELKOR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "scratch.h"
#include "seeded_random.h"

// A fixed-seed run of n characters drawn from alphabet, with runs of one character now and then
// (runs are where counting tables collide).
inline std::string random_letters(size_t n, uint64_t seed, const std::string& alphabet) {
    std::string out(n, '\0');
    SeededRandom random{seed};
    for (size_t i = 0; i < n;) {
        uint64_t r = random.next();
        char c = alphabet[static_cast<size_t>(r >> 8) % alphabet.size()];
        size_t run = (r & 63) == 0 ? 1 + static_cast<size_t>(r >> 40) % 300 : 1;
        for (size_t k = 0; k < run && i < n; ++k) {
            out[i++] = c;
        }
    }
    return out;
}

inline std::string fixture_path(const std::string& name) {
    return std::string(VELKOR_FIXTURES) + "/" + name;
}

#endif  // VELKOR_TEST_SUPPORT_H
