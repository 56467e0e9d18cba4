/*
 * Builds one scratch folder of real files and links, then runs same_file over a table of path
 * pairs, each with the answer it must give.
 */
#include "same_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch.h"

TEST(SameFile, ComparesFilesNotNames) {
    std::filesystem::path dir = scratch_folder();
    write_file(dir / "a.fasta", ">a\n");
    // Same bytes as a.fasta, so comparing content instead of identity would fail the row that
    // expects false.
    write_file(dir / "b.fasta", ">a\n");
    std::filesystem::create_symlink("a.fasta", dir / "link.fasta");
    std::filesystem::create_hard_link(dir / "a.fasta", dir / "hard.fasta");
    struct Case {
        const char* what;
        std::filesystem::path first, second;
        bool same;
    };
    // The longer way leaves dir and comes back: /tmp/x gives /tmp/x/./../x/a.fasta. Nothing
    // creates new.csv, so its row covers a missing first path.
    const Case kCases[] = {
        {"one path", dir / "a.fasta", dir / "a.fasta", true},
        {"a path and a longer way to it", dir / "a.fasta", dir / "." / ".." / dir.filename() / "a.fasta",
         true},
        {"a symbolic link", dir / "link.fasta", dir / "a.fasta", true},
        {"a hard link", dir / "hard.fasta", dir / "a.fasta", true},
        {"two files of the same text", dir / "a.fasta", dir / "b.fasta", false},
        {"a file that does not exist yet", dir / "new.csv", dir / "a.fasta", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.same, same_file(c.first.c_str(), c.second.c_str()));
    }
    std::filesystem::remove_all(dir);
}
