// The four lookup tables: transitions, autocorrelation, codon colours and tetramer dimensions.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "plain_engine.h"
#include "test_support.h"

namespace {

constexpr double U = 0.25;  // the row of a base that is never followed by another

// The sequence held as the analysis holds it, with the k-mer counts it makes before the tables.
void hold(EngineState* state, const char* sequence) {
    state->sequence = const_cast<char*>(sequence);
    state->length = std::char_traits<char>::length(sequence);
    fill_kmer_counts(state);
}

TEST(BuildTransitionMatrix, RowsFromAdjacentPairs) {
    struct Case {
        const char* sequence;
        double rows[4][4];
    };
    static const Case kCases[] = {
        {"ACGT", {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {U, U, U, U}}},
        {"ACGN", {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {U, U, U, U}}},  // G->N counts as G->A
        {"AAAA", {{1, 0, 0, 0}, {U, U, U, U}, {U, U, U, U}, {U, U, U, U}}},
        {"G", {{U, U, U, U}, {U, U, U, U}, {U, U, U, U}, {U, U, U, U}}},
        {"AAACAG", {{0.5, 0.25, 0.25, 0}, {1, 0, 0, 0}, {U, U, U, U}, {U, U, U, U}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sequence);
        EngineState state{};
        hold(&state, c.sequence);
        build_transition_matrix(&state);
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(c.rows[r][k], state.transition[r][k]) << "row " << r << " column " << k;
            }
        }
    }
}

TEST(BuildAutocorrelation, MatchesOverComparedPairs) {
    struct Case {
        const char* sequence;
        int lag;
        double value;
    };
    static const Case kCases[] = {
        {"AAAA", 1, 1.0},       {"AAAA", 2, 1.0},  {"AAAA", 3, 1.0},
        {"AAAA", 4, 0.0},       {"AAAA", 32, 0.0},  // no pair to compare
        {"ACAC", 1, 0.0},       {"ACAC", 2, 1.0},  {"ACAC", 3, 0.0},
        {"ANAN", 1, 0.0},       {"ANAN", 2, 1.0},  // letters compared, not codes
        {"AACA", 1, 1.0 / 3.0}, {"AACA", 2, 0.5},  // divided by the pairs, not the length
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.sequence) + " lag " + std::to_string(c.lag));
        EngineState state{};
        hold(&state, c.sequence);
        run_autocorrelation(&state);
        EXPECT_EQ(c.value, state.autocorrelation[c.lag - 1]);
    }
}

TEST(BuildAutocorrelation, AllLagsOfALongGenome) {
    std::string genome;
    for (int i = 0; i < 100; ++i) {
        genome += "ACGTA";  // period 5
    }
    EngineState state{};
    hold(&state, genome.c_str());
    run_autocorrelation(&state);
    for (int lag = 1; lag <= 32; ++lag) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        if (lag % 5 == 0) {
            EXPECT_EQ(1.0, state.autocorrelation[lag - 1]);
        } else {
            EXPECT_GT(1.0, state.autocorrelation[lag - 1]);
        }
    }
    EXPECT_EQ(99.0 / 499.0, state.autocorrelation[0]);  // only the A A at each period's end
}

TEST(BuildCodonColors, HueValueAndSaturation) {
    EngineState state{};
    state.codon_counts[5] = 10;  // the maximum, twice
    state.codon_counts[7] = 10;
    state.codon_counts[9] = 5;
    build_codon_colors(&state);
    struct Case {
        int code;
        float hue, saturation, value;
    };
    static const Case kCases[] = {
        {0, 0.0f, 1.0f, 0.6f},                                        // AAA
        {1, 5.625f, 1.0f, static_cast<float>(0.7333333333333333)},    // AAC
        {5, 28.125f, 0.5f, static_cast<float>(0.8666666666666667)},   // ACC
        {7, 39.375f, 0.5f, static_cast<float>(0.7333333333333333)},   // ACT
        {9, 50.625f, 0.75f, static_cast<float>(0.8666666666666667)},  // AGC
        {21, 118.125f, 1.0f, 1.0f},                                   // CCC
        {42, 236.25f, 1.0f, 1.0f},                                    // GGG
        {63, 354.375f, 1.0f, 0.6f},                                   // TTT
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("trimer code " + std::to_string(c.code));
        EXPECT_EQ(c.hue, state.codon_colors[c.code][0]);
        EXPECT_EQ(c.saturation, state.codon_colors[c.code][1]);
        EXPECT_EQ(c.value, state.codon_colors[c.code][2]);
    }
}

TEST(BuildCodonColors, NoTrimerCountedGivesFullSaturation) {
    EngineState state{};
    build_codon_colors(&state);
    for (int j = 0; j < 64; ++j) {
        SCOPED_TRACE("trimer code " + std::to_string(j));
        EXPECT_EQ(1.0f, state.codon_colors[j][1]);
        EXPECT_EQ(static_cast<float>(j * 5.625), state.codon_colors[j][0]);
    }
}

TEST(BuildTetramerDims, LogarithmicSteps) {
    struct Case {
        uint32_t count;
        int32_t dimension;
    };
    static const Case kCases[] = {
        {0, 1},  {1, 2},  {2, 2},  {3, 3},   {6, 3},   {7, 4},   {14, 4},   {15, 5},       {30, 5},
        {31, 6}, {62, 6}, {63, 7}, {100, 7}, {126, 7}, {127, 8}, {1000, 8}, {16777215, 8},
    };
    EngineState state{};
    int code = 0;
    for (const Case& c : kCases) {
        state.tetramer_counts[code++] = c.count;
    }
    build_tetramer_dims(&state);
    code = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        EXPECT_EQ(c.dimension, state.tetramer_dims[code++]);
    }
    for (; code < 256; ++code) {
        EXPECT_EQ(1, state.tetramer_dims[code]);
    }
}

// ─── the fast passes against the plain loops ─────────────────────────────────

// Every length up to past the largest lag, then lengths around sixteen-letter steps, the
// 4080-position rounds and their sums with the lags.
std::vector<size_t> edge_lengths() {
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 80; ++n) {
        lengths.push_back(n);
    }
    const size_t around[] = {4080,      4080 + 8,  4080 + 16,  4080 + 32, 8160,
                             8160 + 25, 8160 + 32, 12240 + 33, 16320 + 40};
    for (size_t base : around) {
        for (size_t d = 0; d <= 34; d += 1) {
            lengths.push_back(base - 17 + d);
        }
    }
    lengths.push_back(100003);
    return lengths;
}

static const char* const kAlphabets[] = {"ACGT", "ACGTN", "AN", "ACGTNRYKMSWBDHVXZ", "A"};

struct LevelGenome {
    SimdLevel level;
    std::string trace;  // the level, the length and the alphabet
    std::string genome;
};

// A random genome of every edge length and alphabet for each available level, drawn from seed on.
std::vector<LevelGenome> level_genomes(uint64_t seed) {
    std::vector<LevelGenome> cases;
    for (SimdLevel level : available_levels()) {
        for (const char* alphabet : kAlphabets) {
            for (size_t length : edge_lengths()) {
                cases.push_back(
                    {level,
                     level_name(level) + ", length " + std::to_string(length) + ", alphabet " + alphabet,
                     random_letters(length, seed++, alphabet)});
            }
        }
    }
    return cases;
}

// The matrix comes from the tetramer counts, gathered at each level, instead of a pass over the
// pairs of its own.
TEST(BuildTransitionMatrix, EveryLevelEqualsThePlainLoopOnRandomGenomes) {
    for (LevelGenome& c : level_genomes(1)) {
        SCOPED_TRACE(c.trace);
        std::string& genome = c.genome;
        EngineState state{};
        state.sequence = genome.data();
        state.length = genome.size();
        LetterCounts counts;
        run_counting_pass(c.level, genome.data(), genome.size(), &counts);
        memcpy(state.tetramer_counts, counts.tetramers, sizeof state.tetramer_counts);
        build_transition_matrix(&state);
        double plain[4][4];
        plain_transition_matrix(genome.data(), genome.size(), plain);
        EXPECT_EQ(0, memcmp(plain, state.transition, sizeof plain));
    }
}

// The lag matches at every level against the plain loop, and the autocorrelation made from them.
TEST(BuildAutocorrelation, EveryLevelEqualsThePlainLoopOnRandomGenomes) {
    for (LevelGenome& c : level_genomes(500)) {
        SCOPED_TRACE(c.trace);
        std::string& genome = c.genome;
        double plain[32];
        uint64_t plain_matches[32];
        plain_autocorrelation(genome.data(), genome.size(), plain, plain_matches);
        uint64_t matches[32];
        run_lag_pass(c.level, genome.data(), genome.size(), matches);
        for (int k = 0; k < 32; ++k) {
            ASSERT_EQ(plain_matches[k], matches[k]) << "lag " << k + 1;
        }
        EngineState state{};
        state.sequence = genome.data();
        state.length = genome.size();
        OwnedGenomeCounts counts = begin_counts(c.level);
        build_autocorrelation(&state, counts.get());
        EXPECT_EQ(0, memcmp(plain, state.autocorrelation, sizeof plain));
    }
}

// The largest genome: byte counters are emptied every round, so no count may wrap.
TEST(BuildAutocorrelation, EqualsThePlainLoopOnTheLargestGenome) {
    struct Case {
        const char* name;
        std::string genome;
    };
    const Case cases[] = {
        {"random", random_letters(kMaxBases, 9, "ACGTN")},
        {"one letter throughout", std::string(kMaxBases, 'G')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t plain_matches[32];
        double plain_values[32];
        plain_autocorrelation(c.genome.data(), c.genome.size(), plain_values, plain_matches);
        for (SimdLevel level : available_levels()) {
            SCOPED_TRACE(level_name(level));
            uint64_t matches[32];
            run_lag_pass(level, c.genome.data(), c.genome.size(), matches);
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(plain_matches[k], matches[k]) << "lag " << k + 1;
            }
        }
        EngineState state{};
        hold(&state, c.genome.c_str());
        run_autocorrelation(&state);
        build_transition_matrix(&state);
        double plain[32], plain_transition[4][4];
        plain_autocorrelation(c.genome.data(), c.genome.size(), plain);
        plain_transition_matrix(c.genome.data(), c.genome.size(), plain_transition);
        EXPECT_EQ(0, memcmp(plain, state.autocorrelation, sizeof plain));
        EXPECT_EQ(0, memcmp(plain_transition, state.transition, sizeof plain_transition));
    }
}

}  // namespace
