// The FASTA loader: what each kind of line contributes, long lines, the base cap and failures.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "engine_state.h"
#include "test_support.h"

namespace {

// Loads content from a scratch file and compares what the loader holds; header nullptr: none.
void expect_loaded(const std::string& file_name, const std::string& content, const std::string& sequence,
                   const char* header) {
    std::string path = write_scratch_file(file_name, content);
    LoadedGenome genome;
    ASSERT_EQ(0, load_fasta(path.c_str(), &genome));
    EXPECT_EQ(sequence, std::string(genome.sequence, genome.length));
    EXPECT_EQ('\0', genome.sequence[genome.length]);
    if (header == nullptr) {
        EXPECT_EQ(nullptr, genome.header);
    } else {
        ASSERT_NE(nullptr, genome.header);
        EXPECT_EQ(std::string(header), std::string(genome.header));
    }
    free_loaded_genome(&genome);
}

struct LoaderCase {
    const char* name;
    const char* content;
    const char* sequence;
    const char* header;  // nullptr: no header held
};

static const LoaderCase kLoaderCases[] = {
    {"no header line yields no base", "ACGT\nACGT\n", "", nullptr},
    {"lines before the first header are ignored", "ACGT\n>h\nGG\n", "GG", "h"},
    {"records are joined, the first header kept", ">first\nAC\n>second\nGT\n", "ACGT", "first"},
    {"lower case is folded", ">h\nacgt\n", "ACGT", "h"},
    {"every letter is a base", ">h\nNRYX\nnwz\n", "NRYXNWZ", "h"},
    {"numbered listing keeps its letters", ">h\n     1 acgtacgt acgt\n    13 gg\n", "ACGTACGTACGTGG", "h"},
    {"a ';' line is a sequence line", ">h\n;note x\n", "NOTEX", "h"},
    {"a blank before '>' makes a sequence line", ">h\nAC\n >gt\n", "ACGT", "h"},
    {"a blank before '>' before any header is ignored", " >x\nTT\n>h\nA\n", "A", "h"},
    {"a lone '>' gives an empty header", ">\nAC\n", "AC", ""},
    {"empty lines change nothing", ">h\n\nAC\n\n\nGT\n\n", "ACGT", "h"},
    {"CR LF line ends", ">name here\r\nAC\r\nGT\r\n", "ACGT", "name here"},
    {"a CR inside the header stays", ">a\rb\nA\n", "A", "a\rb"},
    {"no line end after the last line", ">h\nACGT", "ACGT", "h"},
    {"a header without line end", ">only header", "", "only header"},
    {"a header ending in CR without line end", ">h\r", "", "h"},
    {"non-letters are skipped", ">h\nA-C*G.T\t1 \xC3\xA9\x7F\n", "ACGT", "h"},
    {"an empty file", "", "", nullptr},
    {"a byte-order mark before the first header is skipped", "\xEF\xBB\xBF>h\nAC\n", "AC", "h"},
    {"a byte-order mark before a headerless file", "\xEF\xBB\xBF" "ACGT\n", "", nullptr},
    {"a byte-order mark alone", "\xEF\xBB\xBF", "", nullptr},
    {"only the first of two marks is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF>h\nAC\n", "", nullptr},
    {"a mark on a later line is no mark", ">h\nAC\n\xEF\xBB\xBF>x\n", "ACX", "h"},
    {"a mark after a blank line is no mark", "\n\xEF\xBB\xBF>x\nAC\n", "", nullptr},
    {"part of a mark is no mark", "\xEF\xBB>h\nAC\n", "", nullptr},
};

TEST(FastaLoader, LineKinds) {
    int index = 0;
    for (const LoaderCase& c : kLoaderCases) {
        SCOPED_TRACE(c.name);
        expect_loaded(std::to_string(index++) + ".fasta", c.content, c.sequence, c.header);
    }
}

// Lines longer than one 4095-character read arrive as several chunks; nothing is lost and only
// the first chunk can be a header.
TEST(FastaLoader, LongLines) {
    struct LongCase {
        const char* name;
        std::string content;
        std::string sequence;
        std::string header;
    };
    const std::string long_bases = std::string(4095, 'c') + std::string(5000, 'g') + "T";
    const LongCase cases[] = {
        {"a sequence line of 9096 letters", ">h\n" + long_bases + "\n", std::string(4095, 'C') + std::string(5000, 'G') + "T", "h"},
        {"a sequence line of exactly 4095 letters", ">h\n" + std::string(4095, 'a') + "\nC\n", std::string(4095, 'A') + "C", "h"},
        {"a header line longer than one read", ">" + std::string(4094, 'x') + "ACGT1\nGG\n", "ACGTGG", std::string(4094, 'x')},
    };
    int index = 0;
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_loaded(std::to_string(index++) + ".fasta", c.content, c.sequence, c.header.c_str());
    }
}

// The buffer holds 16,777,215 bases and the NUL; letters beyond are dropped and reading goes on.
TEST(FastaLoader, CapsTheSequenceAt16777215Bases) {
    std::string content = ">capped\n";
    std::string line(999, 'A');
    line += '\n';
    const uint64_t lines = 16795;  // 16,778,205 letters
    for (uint64_t i = 0; i < lines; i++) content += line;
    content[8 + (kMaxBases - 1) / 999 * 1000 + (kMaxBases - 1) % 999] = 'C';  // the last one kept
    content[8 + kMaxBases / 999 * 1000 + kMaxBases % 999] = 'G';              // the first one dropped
    std::string path = write_scratch_file("cap.fasta", content + ">second\nTT\n");

    LoadedGenome genome;
    ASSERT_EQ(0, load_fasta(path.c_str(), &genome));
    EXPECT_EQ(16777215u, genome.length);
    EXPECT_EQ('A', genome.sequence[kMaxBases - 2]);
    EXPECT_EQ('C', genome.sequence[kMaxBases - 1]);
    EXPECT_EQ('\0', genome.sequence[kMaxBases]);
    EXPECT_EQ(std::string("capped"), std::string(genome.header));
    free_loaded_genome(&genome);
    remove(path.c_str());  // 16 MiB is too much to leave behind
}

TEST(FastaLoader, FailuresReportAndHoldNothing) {
    struct FailureCase {
        const char* name;
        std::string path;
        std::string message;
    };
    const std::string missing = scratch_path("missing.fasta");
    const std::string directory = fixture_path("");
    const FailureCase cases[] = {
        {"a path that does not exist", missing, "Error: Cannot open " + missing + "\n"},
        {"a directory cannot be read", directory, "Error: Cannot read " + directory + "\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedGenome genome;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, load_fasta(c.path.c_str(), &genome));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
        EXPECT_EQ(nullptr, genome.sequence);
        EXPECT_EQ(nullptr, genome.header);
        EXPECT_EQ(0u, genome.length);
    }
}

}  // namespace
