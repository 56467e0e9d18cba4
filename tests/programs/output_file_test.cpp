#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch.h"

namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Names in dir that begin with '.': the temporaries a writer would leave.
size_t hidden_files(const std::filesystem::path& dir) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        n += entry.path().filename().string()[0] == '.' ? 1 : 0;
    }
    return n;
}

}  // namespace

// What a committed file looks like: its text, its mode, and where it landed.
TEST(OutputFile, CommitPutsTheFileInPlace) {
    struct Case {
        const char* what;
        const char* earlier;  // null: no file there before
        mode_t earlier_mode;
        mode_t umask_bits;
        bool through_link;
        mode_t expected_mode;
    };
    static const Case kCases[] = {
        {"a new file takes 0666 less the umask", nullptr, 0, 022, false, 0644},
        {"a new file under umask 077", nullptr, 0, 077, false, 0600},
        {"an existing file keeps its mode", "earlier\n", 0640, 022, false, 0640},
        {"an existing file keeps a mode the umask would not give", "earlier\n", 0666, 077, false, 0666},
        {"a link: the file it names is replaced, the link stays", "earlier\n", 0604, 022, true, 0604},
    };
    std::filesystem::path dir = scratch_folder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path target = dir / "out.csv";
        std::filesystem::path link = dir / "link.csv";
        std::filesystem::remove(target);
        std::filesystem::remove(link);
        if (c.earlier != nullptr) {
            write_file(target, c.earlier);
            chmod(target.c_str(), c.earlier_mode);
        }
        if (c.through_link) {
            std::filesystem::create_symlink("out.csv", link);
        }
        mode_t saved = umask(c.umask_bits);
        OutputFile out;
        ASSERT_EQ(0, open_output_file((c.through_link ? link : target).c_str(), &out));
        EXPECT_NE('\0', out.temp[0]) << "a regular file is written beside itself";
        if (c.earlier != nullptr) {
            EXPECT_EQ(c.earlier, read_file(target)) << "the earlier file changed before the commit";
        }
        fputs("new\n", out.file);
        EXPECT_EQ(0, commit_output_file(&out));
        umask(saved);
        EXPECT_EQ("new\n", read_file(target));
        EXPECT_EQ(c.expected_mode, mode_of(target));
        if (c.through_link) {
            EXPECT_TRUE(std::filesystem::is_symlink(link));
        }
        EXPECT_EQ(0u, hidden_files(dir));
    }
    std::filesystem::remove_all(dir);
}

// A file given up on leaves the earlier one, and no temporary.
TEST(OutputFile, DiscardKeepsTheEarlierFile) {
    std::filesystem::path dir = scratch_folder();
    std::filesystem::path target = dir / "out.csv";
    write_file(target, "earlier\n");
    OutputFile out;
    ASSERT_EQ(0, open_output_file(target.c_str(), &out));
    fputs("half a file", out.file);
    discard_output_file(&out);
    EXPECT_EQ("earlier\n", read_file(target));
    EXPECT_EQ(0u, hidden_files(dir));
    discard_output_file(&out);  // harmless once more
    std::filesystem::remove_all(dir);
}

// A device is written directly; a folder that does not exist cannot be written at all.
TEST(OutputFile, WhatIsNotARegularFile) {
    OutputFile out;
    ASSERT_EQ(0, open_output_file("/dev/null", &out));
    EXPECT_EQ('\0', out.temp[0]);
    fputs("gone\n", out.file);
    EXPECT_EQ(0, commit_output_file(&out));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    ASSERT_EQ(0, open_output_file("/dev/full", &out));
    fputs("no room\n", out.file);
    EXPECT_EQ(-1, commit_output_file(&out));

    std::filesystem::path dir = scratch_folder();
    EXPECT_EQ(-1, open_output_file((dir / "no" / "out.csv").c_str(), &out));
    EXPECT_EQ(0u, hidden_files(dir));
    std::filesystem::remove_all(dir);
}
