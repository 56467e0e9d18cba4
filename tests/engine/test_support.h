// Helpers shared by the engine's tests: per-test scratch files and the fixtures folder.
#ifndef VELKOR_TEST_SUPPORT_H
#define VELKOR_TEST_SUPPORT_H

#include <gtest/gtest.h>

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

inline std::string fixture_path(const std::string& name) { return std::string(VELKOR_FIXTURES) + "/" + name; }

#endif  // VELKOR_TEST_SUPPORT_H
