// The passes over the letters fed in stretches, as the loader feeds them, against the plain loops.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "plain_engine.h"
#include "test_support.h"

namespace {

// Finishes both passes on genome and checks every count against the plain loops.
void expect_finished_counts_equal_plain(GenomeCounts* counts, const std::string& genome) {
    PlainCounts plain;
    plain_count(genome.data(), genome.size(), &plain);
    uint64_t plain_matches[32];
    double plain_values[32];
    plain_autocorrelation(genome.data(), genome.size(), plain_values, plain_matches);

    LetterCounts counted;
    uint64_t matches[32];
    finish_letter_counts(counts, genome.data(), genome.size(), &counted);
    finish_lag_matches(counts, genome.data(), genome.size(), matches);
    EXPECT_EQ(plain.hash, counted.hash);
    EXPECT_EQ(0, memcmp(plain.classes, counted.classes, sizeof counted.classes));
    EXPECT_EQ(0, memcmp(plain.tetramers, counted.tetramers, sizeof counted.tetramers));
    EXPECT_EQ(0, memcmp(plain.trimers, counted.trimers, sizeof counted.trimers));
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(plain_matches[k], matches[k]) << "lag " << k + 1;
    }
}

// Stretches of every size, from none to several blocks and rounds: where a stretch ends must
// change no count.
TEST(GenomeCounts, FedInStretchesEqualsThePlainLoops) {
    struct Case {
        size_t length;
        const char* alphabet;
        size_t largest_stretch;
    };
    static const Case kCases[] = {
        {1, "ACGT", 1},           {31, "ACGTN", 7},
        {32, "ACGT", 32},         {33, "AN", 40},
        {63, "ACGT", 1},          {4097, "ACGTN", 5000},
        {9000, "ACGT", 33},       {20000, "A", 8160},
        {100003, "ACGTN", 40000}, {100003, "ACGTNRYKMSWBDHVXZ", 3},
        {250001, "ACGT", 70000},
    };
    uint64_t seed = 4000;
    for (SimdLevel level : available_levels()) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(level_name(level) + ", length " + std::to_string(c.length) + ", alphabet " +
                         c.alphabet + ", stretches up to " + std::to_string(c.largest_stretch));
            std::string genome = random_letters(c.length, seed, c.alphabet);
            SeededRandom random{seed++};
            OwnedGenomeCounts counts = begin_counts(level);
            for (size_t available = 0; available < genome.size();) {
                size_t stretch = static_cast<size_t>(random.next() % (c.largest_stretch + 1));
                available = std::min(genome.size(), available + stretch);
                count_arrived_letters(counts.get(), genome.data(), available);
            }
            expect_finished_counts_equal_plain(counts.get(), genome);
        }
    }
}

void expect_loader_feeds_every_letter(const std::string& path) {
    for (SimdLevel level : available_levels()) {
        SCOPED_TRACE(level_name(level));
        OwnedGenomeCounts counts = begin_counts(level);
        LoadedGenome genome;
        ASSERT_EQ(0, load_fasta(level, path.c_str(), &genome, counts.get()));
        std::string sequence(genome.sequence, genome.length);
        free_loaded_genome(&genome);
        // Letters fed twice or left out would show in the counts.
        expect_finished_counts_equal_plain(counts.get(), sequence);
    }
}

TEST(GenomeCounts, TheLoaderFeedsEveryLetterOnce) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string path = write_scratch_file("counted.fasta", run_heavy_fasta(seed));
        expect_loader_feeds_every_letter(path);
        remove(path.c_str());
    }
}

// Reading stops at the cap inside a block whose letters were never fed: finishing takes them.
TEST(GenomeCounts, TheLoaderFeedsEveryLetterOnTheLargestGenome) {
    std::string content = ">capped\n";
    std::string sequence = random_letters(kMaxBases + 5000, 41, "ACGTN");
    for (size_t at = 0; at < sequence.size(); at += 61) {
        content += sequence.substr(at, 61) + "\n";
    }
    std::string path = write_scratch_file("counted_cap.fasta", content);
    expect_loader_feeds_every_letter(path);
    remove(path.c_str());
}

// Every analysed figure after init_engine, which counts while it reads, equals the plain
// loader and analysis of the same file.
TEST(GenomeCounts, InitEqualsThePlainLoaderAndAnalysis) {
    for (uint64_t seed = 11; seed <= 14; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string path = write_scratch_file("init_counted.fasta", run_heavy_fasta(seed));
        EngineState fast{};
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, init_engine_state(&fast, path.c_str()));
        testing::internal::GetCapturedStdout();

        LoadedGenome loaded;
        ASSERT_EQ(0, plain_load_fasta(path.c_str(), &loaded));
        EngineState plain{};
        plain.sequence = loaded.sequence;
        plain.length = loaded.length;
        plain_analyze_genome(&plain);

        ASSERT_EQ(plain.length, fast.length);
        EXPECT_EQ(0, memcmp(plain.sequence, fast.sequence, plain.length));
        // The analysed figures lie between the header pointer and the cells.
        size_t from = offsetof(EngineState, gc_content);
        size_t to = offsetof(EngineState, cells);
        EXPECT_EQ(0, memcmp(reinterpret_cast<const char*>(&plain) + from,
                            reinterpret_cast<const char*>(&fast) + from, to - from));
        free_loaded_genome(&loaded);
        cleanup_engine_state(&fast);
        remove(path.c_str());
    }
}

}  // namespace
