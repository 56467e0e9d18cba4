/*
 * Writes small texts to a scratch folder, loads each with load_genome, and compares the genome's
 * name, letters and length and the exact text the load prints. Failing loads must return null,
 * print one error line that ends in the path, and leave standard output empty. Each test is a
 * table of rows and one loop, so a further case is usually just another row. The output streams
 * are captured around the load alone and read back before the checks run. copy_bounded is tested
 * directly on strings, without files.
 */
#include "fasta_reader.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "owned_records.h"
#include "scratch.h"

namespace {

// The name is a pointer so that null, for no header at all, stays distinct from the empty name
// that a bare ">" gives. The content is a std::string because one row holds a NUL byte.
struct LoadCase {
    const char* what;
    std::string content;
    const char* name;  // null: no header line, reported as "Unknown"
    std::string sequence;
};

// Calls can be nested to build many lines: repeat(repeat("ACGTTGCA", 9) + "\n", 15000) is 15,000
// lines of 72 letters, 1,080,000 letters in all, which is just over a megabyte. A count of 0 gives
// the empty string.
std::string repeat(const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

}  // namespace

TEST(LoadGenome, EdgeCases) {
    // The '>' takes one of the 4095 characters, which leaves 4094 for the name. The string must
    // outlive kCases, whose rows keep its c_str() pointer.
    const std::string kLongName = repeat("a", 4094);  // the first chunk holds 4095 characters
    // Some literals are split in two because a \x escape takes in every hex digit after it:
    // "\xA9C" would be read as one escape, so the C starts a new literal. The row with a NUL
    // passes its length, 15, since construction from the bare literal would stop at the NUL. In
    // the rows with '>' at column 4,096, that character is the first of the second chunk, so a
    // reader that looked only at the start of a chunk would take it for a header.
    const LoadCase kCases[] = {
        {"empty file", "", nullptr, ""},
        {"no header line: everything ignored", "ACGT\nacgt\n", nullptr, ""},
        {"only >", ">\n", "", ""},
        {"only > without line end", "ACGT\n>", "", ""},
        {"header without line end", ">chr1", "chr1", ""},
        {"three-line example", ">chr1 test\nacgtn\nACG T\n", "chr1 test", "ACGTNACGT"},
        {"lines before the header", "TTTT\n>x\nGG\n", "x", "GG"},
        {"second header neither renames nor enters", ">a\nAC\n>b\nGT\n", "a", "ACGT"},
        {"IUPAC and other letters kept upper case", ">x\nNRYXKz\n", "x", "NRYXKZ"},
        {"digits, blanks, punctuation dropped", ">x\n1 acg-t*.\tn 60\n", "x", "ACGTN"},
        {"bytes outside ASCII dropped",
         ">x\nA\xC3\xA9"
         "C\xFF\n",
         "x", "AC"},
        {"CR LF line ends", ">chr1 x\r\nAC\r\nGT\r\n", "chr1 x", "ACGT"},
        {"empty lines", ">x\n\nAC\n\n\nGT\n", "x", "ACGT"},
        {"byte-order mark before the header", "\xEF\xBB\xBF>chr1\nACGT\n", "chr1", "ACGT"},
        {"byte-order mark skipped only at the start", ">x\n\xEF\xBB\xBF>y\nAC\n", "x", "YAC"},
        {"byte-order mark before sequence text",
         "\xEF\xBB\xBF"
         "ACGT\n",
         nullptr, ""},
        {"a header of 5,000 characters is a header to its line end", ">" + repeat("a", 5000) + "\nACGT\n",
         kLongName.c_str(), "ACGT"},
        {"a header of 1,000,000 characters", ">" + repeat("a", 999999) + "\r\nACGT\n", kLongName.c_str(),
         "ACGT"},
        {"a long second header neither renames nor enters", ">x\nAC\n>" + repeat("G", 9000) + "\nGT\n", "x",
         "ACGT"},
        {"a '>' at column 4,096 of a sequence line is no header",
         ">x\n" + repeat("a", 4095) + ">" + repeat("c", 4095) + "\nG\n", "x",
         repeat("A", 4095) + repeat("C", 4095) + "G"},
        {"a '>' at column 4,096 before any header", repeat("a", 4095) + ">named\nACGT\n", nullptr, ""},
        {"a NUL ends the letters of its chunk, not the line", std::string(">x\nAC\0GT\n>y\nTT\n", 15), "x",
         "ACTT"},
        {"a line of exactly 4095 letters, then a header", ">x\n" + repeat("a", 4095) + "\n>y\nC\n", "x",
         repeat("A", 4095) + "C"},
        {"magic bytes after the start are text",
         ">x\n\x1F\x8B"
         "BZh\n",
         "x", "BZH"},
        {"long sequence line arrives in chunks", ">x\n" + repeat("ACGT", 2000) + "\n", "x",
         repeat("ACGT", 2000)},
        {"growth past the first megabyte", ">big\n" + repeat(repeat("ACGTTGCA", 9) + "\n", 15000), "big",
         repeat(repeat("ACGTTGCA", 9), 15000)},
    };
    std::filesystem::path dir = scratch_folder();
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path path = dir / "case.fasta";
        write_file(path, c.content);
        // The capture ends before the first check, because a failure that gtest reports to
        // standard output in between would land in the captured text.
        testing::internal::CaptureStdout();
        OwnedGenome genome(load_genome(path.c_str()));
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, genome.get());
        std::string expected_name = c.name != nullptr ? c.name : "Unknown";
        // A missing header leaves the name null in the genome itself; "Unknown" appears only in
        // the printed report, which is why expected_name is still used below.
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, genome->name);
        } else {
            ASSERT_NE(nullptr, genome->name);
            EXPECT_EQ(expected_name, genome->name);
        }
        EXPECT_EQ(c.sequence.size(), genome->length);
        // Building the string from pointer and length compares all the counted letters, even if a
        // NUL had slipped in among them.
        EXPECT_EQ(c.sequence, std::string(genome->sequence, genome->length));
        // The sequence carries a terminator just past its counted letters, also when the length is
        // 0.
        EXPECT_EQ('\0', genome->sequence[genome->length]);
        // The whole output is compared, so an extra line fails too. The three-line example must
        // print "Loaded genome: chr1 test" and "Length: 9 bases".
        EXPECT_EQ(
            "Loaded genome: " + expected_name + "\nLength: " + std::to_string(c.sequence.size()) + " bases\n",
            out);
    }
    std::filesystem::remove_all(dir);
}

// Each failure returns null, which free_genome accepts.
TEST(LoadGenome, Failures) {
    std::filesystem::path dir = scratch_folder();
    // The error is only the start of the message; the check below adds the path and the line end.
    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    // The table holds paths only. The compressed samples are written after it and before the loop,
    // while missing.fasta is deliberately not created.
    const Case kCases[] = {
        {"missing file", (dir / "missing.fasta").string(), "Error: Cannot open FASTA file: "},
        // Opening a directory succeeds, reading it fails: that is no genome of length 0.
        {"directory", dir.string(), "Error: Cannot read FASTA file: "},
        {"gzip", (dir / "genome.fa.gz").string(),
         "Error: FASTA file is compressed (gzip), decompress it first: "},
        {"bzip2", (dir / "genome.fa.bz2").string(),
         "Error: FASTA file is compressed (bzip2), decompress it first: "},
        {"xz", (dir / "genome.fa.xz").string(),
         "Error: FASTA file is compressed (xz), decompress it first: "},
        {"zstd", (dir / "genome.fa.zst").string(),
         "Error: FASTA file is compressed (zstd), decompress it first: "},
        {"nothing but gzip's magic", (dir / "magic.gz").string(),
         "Error: FASTA file is compressed (gzip), decompress it first: "},
        {"nothing but xz's magic", (dir / "magic.xz").string(),
         "Error: FASTA file is compressed (xz), decompress it first: "},
    };
    // Each format's magic bytes, then what could pass for FASTA text.
    write_file(dir / "genome.fa.gz", "\x1F\x8B\x08\n>x\nACGT\n");
    write_file(dir / "genome.fa.bz2", "BZh9\n>x\nACGT\n");
    // The xz magic contains a NUL, so the length is given: 6 bytes of magic and 9 of text make 15.
    write_file(dir / "genome.fa.xz", std::string("\xFD"
                                                 "7zXZ\0\n>x\nACGT\n",
                                                 15));
    write_file(dir / "genome.fa.zst", "\x28\xB5\x2F\xFD\n>x\nACGT\n");
    // A file that ends right after the magic is still that format (cut short), not an empty genome.
    write_file(dir / "magic.gz", "\x1F\x8B");
    write_file(dir / "magic.xz", std::string("\xFD"
                                             "7zXZ\0",
                                             6));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Genome* genome = load_genome(c.path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, genome);
        free_genome(genome);  // what a failed load returns, null, is released as harmlessly
        EXPECT_EQ(c.error + c.path + "\n", err);
        // The "Loaded genome" report must not appear when a load fails.
        EXPECT_EQ("", out);
    }
    std::filesystem::remove_all(dir);
}

TEST(CopyBounded, CopiesAtMostTheBound) {
    struct Case {
        const char* text;
        size_t max_length;
        const char* expected;
    };
    // The rows cover both ways a copy can end: at the bound, which cuts the line end off "chr1\n"
    // at 4, and at the end of the text, which comes before the bound of 10. A bound of 0 still
    // yields an allocated empty string, not null.
    static const Case kCases[] = {
        {"chr1\n", 4, "chr1"},
        {"chr1", 10, "chr1"},
        {"", 0, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        char* copy = copy_bounded(c.text, c.max_length);
        ASSERT_NE(nullptr, copy);
        EXPECT_STREQ(c.expected, copy);
        // The caller owns the copy and releases it with free, not delete.
        free(copy);
    }
}
