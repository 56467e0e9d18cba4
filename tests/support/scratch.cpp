/*
 * Names scratch entries after the running test, the process id and a suffix, so within one test
 * the same suffix leads the folder and file helpers to the same path.
 */
#include "scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::string scratch_path(const std::string& suffix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "helix_";
    if (info != nullptr) {
        name += std::string(info->test_suite_name()) + "_" + info->name() + "_";
    }
    // Test B of suite A in process 42 with suffix dir gives helix_A_B_42_dir; outside a test,
    // helix_42_dir.
    name += std::to_string(getpid()) + "_" + suffix;
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string scratch_folder(const std::string& suffix) {
    std::string dir = scratch_path(suffix);
    // create_directories accepts an existing folder, so without this removal an earlier call's
    // files would remain.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write_scratch_file(const std::string& suffix, const std::string& content) {
    std::string path = scratch_path(suffix);
    write_file(path, content);
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    // Opening truncates, so a shorter rewrite leaves no old tail.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}
