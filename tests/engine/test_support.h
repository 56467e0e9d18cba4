// Helpers shared by the engine's tests: per-test scratch files and the fixtures folder.
#ifndef VELKOR_TEST_SUPPORT_H
#define VELKOR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>

// A scratch path unique to the running test, so tests may run in parallel and in any order.
inline std::string scratch_path(const std::string& suffix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "velkor_" + info->test_suite_name() + "_" + info->name() + "_" + suffix;
}

inline std::string write_scratch_file(const std::string& suffix, const std::string& content) {
    std::string path = scratch_path(suffix);
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixed-seed generator of the random test inputs (xorshift64): the same seed, the same input.
inline uint64_t xorshift64(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// A fixed-seed run of n characters drawn from alphabet, with runs of one character now and then
// (runs are where counting tables collide).
inline std::string random_letters(size_t n, uint64_t seed, const std::string& alphabet) {
    std::string out(n, '\0');
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&s]() { return xorshift64(s); };
    for (size_t i = 0; i < n;) {
        uint64_t r = next();
        char c = alphabet[static_cast<size_t>(r >> 8) % alphabet.size()];
        size_t run = (r & 63) == 0 ? 1 + static_cast<size_t>(r >> 40) % 300 : 1;
        for (size_t k = 0; k < run && i < n; k++) out[i++] = c;
    }
    return out;
}

inline std::string fixture_path(const std::string& name) { return std::string(VELKOR_FIXTURES) + "/" + name; }

#endif  // VELKOR_TEST_SUPPORT_H
