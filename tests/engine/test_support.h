// Helpers shared by the engine's tests: random genomes, random FASTA texts and the fixtures
// folder; scratch files and the seeded generator come from the tests' support library.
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

// Long runs of sequence lines of many lengths, lines around and past the 4095 limit, with a rare
// NUL, '>', CR, blank or lower-case letter, over several read blocks.
inline std::string run_heavy_fasta(uint64_t seed) {
    SeededRandom random{seed * 0x9E3779B97F4A7C15ull + 3};
    auto next = [&random]() { return random.next(); };
    static const size_t kLineLengths[] = {0,  1,  31,   32,   33,   60,   63,   64,
                                          65, 70, 4094, 4095, 4096, 8190, 8191, 9000};
    static const char kRare[] = {'>', '\r', '\0', ' ', '1', 'a', 'z', static_cast<char>(0xE9), '\n'};
    std::string out = seed % 3 == 0 ? "ACGT\n>first header\n" : ">h\n";
    while (out.size() < 200000 + seed * 1000) {
        uint64_t r = next();
        if (r % 41 == 0) {
            out += ">later header\n";
        }
        size_t length = kLineLengths[(r >> 8) % (sizeof kLineLengths / sizeof kLineLengths[0])];
        for (size_t k = 0; k < length; ++k) {
            uint64_t q = next();
            out += q % 1500 == 0 ? kRare[(q >> 8) % sizeof kRare] : "ACGTN"[(q >> 16) % 5];
        }
        if ((r >> 40) % 7 == 0) {
            out += '\r';
        }
        out += '\n';
    }
    return out;
}

inline std::string fixture_path(const std::string& name) {
    return std::string(VELKOR_FIXTURES) + "/" + name;
}

#endif  // VELKOR_TEST_SUPPORT_H
