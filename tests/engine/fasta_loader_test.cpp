// The FASTA loader: what each kind of line contributes, long lines, the base cap and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <string>
#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "owned_records.h"
#include "plain_engine.h"
#include "test_support.h"

namespace {

// Loads content from a scratch file and compares what the loader holds; header nullptr: none.
void expect_loaded(const std::string& file_name, const std::string& content, const std::string& sequence,
                   const char* header) {
    std::string path = write_scratch_file(file_name, content);
    OwnedLoadedGenome genome;
    ASSERT_EQ(0, load_fasta(best_simd_level(), path.c_str(), &genome, nullptr));
    EXPECT_EQ(sequence, std::string(genome.sequence, genome.length));
    EXPECT_EQ('\0', genome.sequence[genome.length]);
    if (header == nullptr) {
        EXPECT_EQ(nullptr, genome.header);
    } else {
        ASSERT_NE(nullptr, genome.header);
        EXPECT_EQ(std::string(header), std::string(genome.header));
    }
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
    {"a byte-order mark before a headerless file",
     "\xEF\xBB\xBF"
     "ACGT\n",
     "", nullptr},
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

// Lines longer than one 4095-character read arrive as several chunks; nothing of a sequence line
// is lost, and a header line is a header to its end, however long.
TEST(FastaLoader, LongLines) {
    struct LongCase {
        const char* name;
        std::string content;
        std::string sequence;
        const char* header;  // nullptr: none held
    };
    const std::string long_bases = std::string(4095, 'c') + std::string(5000, 'g') + "T";
    const std::string x4094(4094, 'x'), h4094(4094, 'H');
    const LongCase cases[] = {
        {"a sequence line of 9096 letters", ">h\n" + long_bases + "\n",
         std::string(4095, 'C') + std::string(5000, 'G') + "T", "h"},
        {"a sequence line of exactly 4095 letters", ">h\n" + std::string(4095, 'a') + "\nC\n",
         std::string(4095, 'A') + "C", "h"},
        {"a header line longer than one read", ">" + std::string(4094, 'x') + "ACGT1\nGG\n", "GG",
         x4094.c_str()},
        {"a header of 5,000 characters", ">" + std::string(4999, 'H') + "\nACGT\n", "ACGT", h4094.c_str()},
        {"a header of 1,000,000 characters", ">" + std::string(999999, 'H') + "\r\nACGT\n", "ACGT",
         h4094.c_str()},
        {"a second header of 9,000 characters", ">h\nAC\n>" + std::string(8999, 'G') + "\nGT\n", "ACGT", "h"},
        {"a '>' at column 4,096 of a sequence line",
         ">h\n" + std::string(4095, 'a') + ">" + std::string(4095, 'c') + "\nG\n",
         std::string(4095, 'A') + std::string(4095, 'C') + "G", "h"},
        {"a '>' at column 4,096 before any header", std::string(4095, 'a') + ">named\nACGT\n", "", nullptr},
    };
    int index = 0;
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_loaded(std::to_string(index++) + ".fasta", c.content, c.sequence, c.header);
    }
}

// The buffer holds 16,777,215 bases and the NUL; letters beyond are dropped and reading goes on.
TEST(FastaLoader, CapsTheSequenceAt16777215Bases) {
    std::string content = ">capped\n";
    std::string line(999, 'A');
    line += '\n';
    const uint64_t lines = 16795;  // 16,778,205 letters
    for (uint64_t i = 0; i < lines; ++i) {
        content += line;
    }
    content[8 + (kMaxBases - 1) / 999 * 1000 + (kMaxBases - 1) % 999] = 'C';  // the last one kept
    content[8 + kMaxBases / 999 * 1000 + kMaxBases % 999] = 'G';              // the first one dropped
    std::string path = write_scratch_file("cap.fasta", content + ">second\nTT\n");

    OwnedLoadedGenome genome;
    ASSERT_EQ(0, load_fasta(best_simd_level(), path.c_str(), &genome, nullptr));
    EXPECT_EQ(16777215u, genome.length);
    EXPECT_EQ('A', genome.sequence[kMaxBases - 2]);
    EXPECT_EQ('C', genome.sequence[kMaxBases - 1]);
    EXPECT_EQ('\0', genome.sequence[kMaxBases]);
    EXPECT_EQ(std::string("capped"), std::string(genome.header));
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
    // Each format's magic bytes, then what could pass for FASTA text.
    auto compressed = [](const char* file_name, const std::string& magic) {
        return write_scratch_file(file_name, magic + "\n>not really\nACGT\n");
    };
    const std::string gzip = compressed("gz.fasta", "\x1F\x8B\x08");
    const std::string bzip2 = compressed("bz2.fasta", "BZh9");
    const std::string xz = compressed("xz.fasta", std::string("\xFD"
                                                              "7zXZ\0",
                                                              6));
    const std::string zstd = compressed("zst.fasta", "\x28\xB5\x2F\xFD");
    // A file that ends right after the magic is still that format (cut short).
    const std::string gzip_magic = write_scratch_file("magic.gz", "\x1F\x8B");
    const FailureCase cases[] = {
        {"a path that does not exist", missing, "Error: Cannot open " + missing + "\n"},
        {"a directory cannot be read", directory, "Error: Cannot read " + directory + "\n"},
        {"a gzip file", gzip, "Error: " + gzip + " is compressed (gzip), decompress it first\n"},
        {"a bzip2 file", bzip2, "Error: " + bzip2 + " is compressed (bzip2), decompress it first\n"},
        {"an xz file", xz, "Error: " + xz + " is compressed (xz), decompress it first\n"},
        {"a zstd file", zstd, "Error: " + zstd + " is compressed (zstd), decompress it first\n"},
        {"nothing but gzip's magic", gzip_magic,
         "Error: " + gzip_magic + " is compressed (gzip), decompress it first\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure leaves nothing to release, and must clear whatever the record held before.
        LoadedGenome genome;
        memset(&genome, 0xA5, sizeof genome);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, load_fasta(best_simd_level(), c.path.c_str(), &genome, nullptr));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
        EXPECT_EQ(nullptr, genome.sequence);
        EXPECT_EQ(nullptr, genome.header);
        EXPECT_EQ(0u, genome.length);
    }
}

// Magic bytes that do not open the file are text like any other.
TEST(FastaLoader, MagicBytesLaterAreText) {
    expect_loaded("late_magic.fasta",
                  ">h\n\x1F\x8B"
                  "BZh\x28\xB5\x2F\xFD\n",
                  "BZH", "h");
    expect_loaded("short_magic.fasta", "\x1F", "", nullptr);
    expect_loaded("half_xz.fasta",
                  std::string("\xFD"
                              "7zXZ",
                              5),
                  "", nullptr);
}

// Once the buffer holds 16,777,215 bases the rest of the file is not read: a FIFO whose writer
// offers far more than that is closed while the writer still has most of it to give.
TEST(FastaLoader, StopsReadingAtTheCap) {
    std::string fifo = scratch_path("cap.fifo");
    remove(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string line = std::string(999, 'A') + "\n";
    const size_t lines_to_cap = kMaxBases / 999 + 1;
    const size_t tail_lines = 64 * 1024;  // 64 MB past the cap, with headers in it
    signal(SIGPIPE, SIG_IGN);
    size_t tail_written = 0;
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) {
            return;
        }
        auto put = [fd](const std::string& text) {
            return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        };
        bool open_end = put(">capped\n");
        for (size_t i = 0; open_end && i < lines_to_cap; ++i) {
            open_end = put(line);
        }
        const std::string tail = ">late header\n" + std::string(998, 'C') + "\n";
        for (; open_end && tail_written < tail_lines; ++tail_written) {
            open_end = put(tail);
        }
        close(fd);
    });
    OwnedLoadedGenome genome;
    EXPECT_EQ(0, load_fasta(best_simd_level(), fifo.c_str(), &genome, nullptr));
    writer.join();
    EXPECT_EQ(kMaxBases, genome.length);
    EXPECT_EQ(std::string(kMaxBases, 'A'), std::string(genome.sequence, genome.length));
    EXPECT_EQ(std::string("capped"), std::string(genome.header != nullptr ? genome.header : "(none)"));
    EXPECT_LT(tail_written, tail_lines / 2) << "the loader read on past the cap";
    remove(fifo.c_str());
}

// ─── block reading against one fgets call per piece ──────────────────────────

// Loads the same file with the loader, at the level the library picks or at the one given, and
// with the plain fgets loop; both must hold the same.
void expect_same_as_plain(const std::string& path, SimdLevel level = best_simd_level()) {
    OwnedLoadedGenome fast, plain;
    ASSERT_EQ(0, plain_load_fasta(path.c_str(), &plain));
    ASSERT_EQ(0, load_fasta(level, path.c_str(), &fast, nullptr));
    EXPECT_EQ(plain.length, fast.length);
    EXPECT_TRUE(std::string(plain.sequence, plain.length) == std::string(fast.sequence, fast.length));
    EXPECT_EQ('\0', fast.sequence[fast.length]);
    ASSERT_EQ(plain.header == nullptr, fast.header == nullptr);
    if (plain.header != nullptr) {
        EXPECT_EQ(std::string(plain.header), std::string(fast.header));
    }
}

// Pieces that fgets cuts: a '>' that starts the second or a later piece of a long line, CRs and
// NULs at piece ends, and files that end at a piece's last character.
TEST(FastaLoader, PiecesAsFgetsCutsThem) {
    const std::string a4095(4095, 'a');
    const std::string x4093(4093, 'x');
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"a '>' at column 4095 of a sequence line", ">h\n" + a4095 + ">GT\nCC\n"},
        {"a '>' at column 8190 of a sequence line", ">h\n" + a4095 + a4095 + ">GT\nCC\n"},
        {"a '>' at column 4096 is a letter's neighbour", ">h\n" + a4095 + "C>GT\n"},
        {"a '>' at column 4095 before any header names the genome", a4095 + ">named\nACGT\n"},
        {"a header piece of 4095 ending in CR, then the file ends", ">" + x4093 + "\r"},
        {"a header of 4094 ending in CR at the end of the file", ">" + x4093.substr(1) + "\r"},
        {"a header piece of 4095 ending in CR before its line end", ">" + x4093 + "\r\nAC\n"},
        {"a header CR that begins the next piece", ">" + x4093 + "y\r\nAC\n"},
        {"a NUL ends the letters of its line", std::string(">h\nAC\0GT\nTT\n", 12)},
        {"a NUL ends the letters of its piece only", ">h\n" + std::string("C\0", 2) + a4095 + "G\n"},
        {"a NUL inside the header", std::string(">ab\0cd\r\nAC\n", 11)},
        {"a NUL right after '>'", std::string(">\0x\nAC\n", 7)},
        {"a second header after a NUL header", std::string(">\0\n>late\nAC\n", 12)},
        {"a line of exactly 4096 letters", ">h\n" + a4095 + "g\n"},
        {"a line of 4094 letters and a CR", ">h\n" + a4095.substr(1) + "\r\nT\n"},
        {"only line ends", "\n\n\n"},
        {"a lone '>' at the end", ">h\nAC\n>"},
        {"a byte-order mark before the header", "\xEF\xBB\xBF>marked\nACGT\n"},
        {"a byte-order mark and nothing else", "\xEF\xBB\xBF"},
        {"a byte-order mark before a header without line end", "\xEF\xBB\xBF>h\r"},
        {"a byte-order mark counts towards the first piece",
         "\xEF\xBB\xBF>" + x4093.substr(3) + "\r>GG\nT\n"},
        {"a byte-order mark before a line that is not a header", "\xEF\xBB\xBF" + a4095 + ">h\nAC\n"},
        {"a byte-order mark later in the file is kept as bytes",
         ">h\nA\xEF\xBB\xBF"
         "C\n\xEF\xBB\xBF>x\n"},
        {"half a byte-order mark", "\xEF\xBB>h\nAC\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_as_plain(write_scratch_file("piece" + std::to_string(index++) + ".fasta", c.content));
    }
}

// A random text of FASTA-like lines: headers, sequence lines of every length around the 4095
// limit, and now and then '>', CR, NUL, digits, blanks, lower case and bytes above 127 anywhere.
std::string random_fasta(uint64_t seed, size_t lines) {
    SeededRandom random{seed};
    auto next = [&random]() { return random.next(); };
    static const size_t kLineLengths[] = {0,    1,    2,    15,   16,   17,   60,   70,   80,
                                          4093, 4094, 4095, 4096, 4097, 8189, 8190, 8191, 12000};
    static const char kRare[] = {'>', '\r', '\0', '1', ' ', '\t', 'n', 'z', '*', '-', static_cast<char>(0xC3),
                                 ';'};
    std::string out;
    for (size_t line = 0; line < lines; ++line) {
        uint64_t r = next();
        bool header = r % 9 == 0;
        size_t length = (r >> 8) % 3 == 0
                            ? kLineLengths[(r >> 16) % (sizeof kLineLengths / sizeof kLineLengths[0])]
                            : static_cast<size_t>((r >> 24) % 200);
        if (header) {
            out += '>';
        }
        for (size_t k = 0; k < length; ++k) {
            uint64_t q = next();
            out += q % 97 == 0 ? kRare[(q >> 8) % sizeof kRare] : "ACGTacgtN"[(q >> 16) % 9];
        }
        if ((r >> 40) % 5 == 0) {
            out += '\r';
        }
        out += '\n';
    }
    if (seed % 2 == 0) {
        out.pop_back();  // half the files end without a line end
    }
    return out;
}

TEST(FastaLoader, EqualsTheFgetsLoopOnRandomFiles) {
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string path = write_scratch_file("random.fasta", random_fasta(seed, 40 + seed * 3));
        expect_same_as_plain(path);
    }
    remove(scratch_path("random.fasta").c_str());
}

// Past the cap nothing changes what is loaded: the loader, which stops reading there, holds what
// the fgets loop holds after reading the whole file, headers, NULs and long lines in the tail
// included.
TEST(FastaLoader, EqualsTheFgetsLoopPastTheCap) {
    std::string content = random_fasta(5, 100);
    std::string line = std::string(6999, 'A') + "\n";
    while (content.size() < kMaxBases + 50000) {
        content += line;
    }
    content += random_fasta(6, 200);
    std::string path = write_scratch_file("big.fasta", content);
    expect_same_as_plain(path);
    remove(path.c_str());
}

// ─── the vector paths against the fgets loop ─────────────────────────────────

// Each level of vector instructions holds what the fgets loop holds, as the whole-file tests
// check for the widest level.
TEST(FastaLoader, EveryVectorLevelEqualsTheFgetsLoop) {
    for (SimdLevel level : available_levels()) {
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            SCOPED_TRACE(level_name(level) + ", seed " + std::to_string(seed));
            std::string content = seed % 2 == 0 ? run_heavy_fasta(seed) : random_fasta(seed, 300);
            expect_same_as_plain(write_scratch_file("levels.fasta", content), level);
        }
    }
    remove(scratch_path("levels.fasta").c_str());
}

// At the cap each level stops at the same base, whatever the line length puts at the boundary.
TEST(FastaLoader, EveryVectorLevelStopsAtTheSameBase) {
    for (size_t line_length : {70, 4095, 4096, 10000}) {
        std::string content = ">capped\n";
        std::string line = std::string(line_length, 'g') + "\n";
        for (size_t letters = 0; letters < kMaxBases + 2 * line_length; letters += line_length) {
            content += line;
        }
        content += ">late\nTTTT\n";
        std::string path = write_scratch_file("cap_levels.fasta", content);
        for (SimdLevel level : available_levels()) {
            SCOPED_TRACE("line " + std::to_string(line_length) + ", " + level_name(level));
            OwnedLoadedGenome genome;
            ASSERT_EQ(0, load_fasta(level, path.c_str(), &genome, nullptr));
            EXPECT_EQ(kMaxBases, genome.length);
            EXPECT_TRUE(std::string(kMaxBases, 'G') == std::string(genome.sequence, genome.length));
            EXPECT_EQ('\0', genome.sequence[genome.length]);
        }
        remove(path.c_str());
    }
}

}  // namespace
