// Base and k-mer coding, the counting pass, the derived parameters and the printed report.
#include <gtest/gtest.h>

#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "base_codes.h"
#include "engine_runs.h"
#include "engine_state.h"
#include "plain_engine.h"
#include "test_support.h"

namespace {

// Runs the analysis on a sequence held by the caller; returns what it printed.
std::string analyze(EngineState* state, const std::string& sequence) {
    // The state keeps a pointer into the caller's string, not a copy. Several tests pass a
    // temporary, so after this returns they read only the computed fields; a test that uses
    // state.sequence again has to keep its string alive.
    state->sequence = const_cast<char*>(sequence.c_str());
    state->length = sequence.size();
    // The report goes to stdout, so capture starts before the run. Google Test allows one stdout
    // capture at a time, and the matching GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    run_analysis(state);
    return testing::internal::GetCapturedStdout();
}

uint64_t sum(const uint32_t* counts, int n) {
    // A 64-bit total, so adding up to 256 counts of 32 bits cannot wrap.
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        total += counts[i];
    }
    return total;
}

// A de Bruijn sequence over A, C, G, T of order 4: each of the 256 tetramers starts at exactly
// one of its first 256 positions (the last three letters repeat the first three).
std::string de_bruijn_acgt4() {
    std::string out;
    int a[9] = {};
    // Recursively extends a[1..t-1], where p is the length of the prefix that the letters so far
    // repeat. The lambda cannot name itself in its own body, so it receives itself as an argument.
    auto visit = [&](auto&& self, int t, int p) -> void {
        if (t > 4) {
            // Four letters are set. The prefix is written once, and only if its length divides 4:
            // AAAA has p = 1 and adds "A", ACAC has p = 2 and adds "AC", AACA has p = 3 and adds
            // nothing.
            if (4 % p == 0) {
                for (int i = 1; i <= p; ++i) {
                    out += "ACGT"[a[i]];
                }
            }
            return;
        }
        // Continuing the repeat leaves p as it is. This comes before the larger letters so that
        // words are written in alphabetical order, which the joined sequence depends on.
        a[t] = a[t - p];
        self(self, t + 1, p);
        // A larger letter breaks the repeat, so the whole prefix of length t becomes the new
        // period.
        for (int j = a[t - p] + 1; j < 4; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    // a[0] stays 0 and gives position 1 its first letter, A.
    visit(visit, 1, 1);
    // The 256 letters form a ring. Without the extra three, the windows starting at positions 253
    // to 255 would run off the end; with them the length is 259.
    return out + out.substr(0, 3);
}

std::string repeat_unit(const char* unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

TEST(BaseCode, CodesEveryCharacter) {
    struct Case {
        char c;
        int32_t code;
    };
    // N, other letters, lower case and NUL all share code 0 with A, so a code alone cannot tell
    // them apart.
    static const Case kCases[] = {
        {'A', 0}, {'C', 1}, {'G', 2}, {'T', 3}, {'N', 0}, {'R', 0}, {'Z', 0}, {'c', 0}, {'\0', 0},
    };
    for (const Case& c : kCases) {
        // to_string prints the character's number, which keeps NUL readable in a failure message.
        SCOPED_TRACE(std::string("character ") + std::to_string(c.c));
        EXPECT_EQ(c.code, base_code(c.c));
    }
}

TEST(BaseCode, EqualsThePlainSwitchForEveryByte) {
    // The counter is an int because a char could not reach 256 to end the loop. Where char is
    // signed, bytes 128 to 255 arrive as negative values, so those are covered too.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE("byte " + std::to_string(c));
        EXPECT_EQ(plain_base_code(static_cast<char>(c)), base_code(static_cast<char>(c)));
    }
}

TEST(PackKmer, FirstBaseInTheHighestBits) {
    struct Case {
        const char* sequence;
        int32_t start;
        int32_t count;
        uint8_t code;
    };
    // Each base takes two bits: ACGT is 0*64 + 1*16 + 2*4 + 3 = 27, and CGT from position 1 is
    // 1*16 + 2*4 + 3, also 27. A count of 6 still gives 27 because packing stops after four bases,
    // all that eight bits hold. A count of zero or less gives 0.
    static const Case kCases[] = {
        {"AAAA", 0, 4, 0},    {"ACGT", 0, 4, 27},  {"TTTT", 0, 4, 255}, {"CGTA", 0, 4, 108},
        {"GTAC", 0, 4, 177},  {"TACG", 0, 4, 198}, {"NNNN", 0, 4, 0},   {"ACGTT", 1, 3, 27},
        {"ACGTGG", 0, 6, 27}, {"G", 0, 1, 2},      {"AATT", 2, 2, 15},  {"ACGT", 0, 0, 0},
        {"ACGT", 1, -3, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.sequence) + " from " + std::to_string(c.start) + " count " +
                     std::to_string(c.count));
        EXPECT_EQ(c.code, pack_kmer(c.sequence, c.start, c.count));
    }
}

TEST(AnalyzeGenome, WorkedExampleAcgtRepeated250Times) {
    std::string genome;
    for (int i = 0; i < 250; ++i) {
        genome += "ACGT";
    }
    EngineState state{};
    std::string report = analyze(&state, genome);

    // EXPECT_EQ on doubles demands equality with no tolerance, so even reordering the arithmetic
    // behind a derived value can fail this test.
    EXPECT_EQ(0.5, state.gc_content);
    EXPECT_EQ(0.5, state.at_content);
    EXPECT_EQ(0.5, state.purine_fraction);
    EXPECT_EQ(0.5, state.pyrimidine_fraction);
    EXPECT_EQ(2.0, state.entropy);
    EXPECT_EQ(0.015625, state.tetramer_diversity);
    EXPECT_EQ(75.0, state.melting_temp);
    EXPECT_EQ(-1.5, state.free_energy);
    EXPECT_EQ(100, state.points_per_frame);
    EXPECT_EQ(120, state.max_cells);
    EXPECT_EQ(100, state.window_size);
    EXPECT_EQ(0.5116672736016927, state.core_radius);
    EXPECT_EQ(0.3090169943749474, state.strand_separation);
    EXPECT_EQ(1, state.geometry_count);
    EXPECT_EQ(14157754619305025483ull, state.sequence_hash);

    // ACGT, CGTA, GTAC and TACG are the only tetramers.
    EXPECT_EQ(250u, state.tetramer_counts[27]);
    // The 1000 letters have 997 tetramer starts. ACGT takes 0, 4, up to 996, which is 250; the
    // other three stop one repeat earlier, so 250 + 3 * 249 = 997.
    EXPECT_EQ(249u, state.tetramer_counts[108]);
    EXPECT_EQ(249u, state.tetramer_counts[177]);
    EXPECT_EQ(249u, state.tetramer_counts[198]);
    EXPECT_EQ(997u, sum(state.tetramer_counts, 256));
    // Trimer windows also advance one letter at a time, giving 1000 - 3 + 1 = 998; steps of three
    // would give 333.
    EXPECT_EQ(998u, sum(state.codon_counts, 64));

    EXPECT_EQ(
        "Analyzing genome for parameter generation...\n"
        "✓ Genome-derived parameters:\n"
        "  Points/frame: 100\n"
        "  Max cells: 120\n"
        "  Window size: 100\n"
        "  Core radius: 0.51\n"
        "  Strand separation: 0.309\n"
        "  Geometries: 1\n"
        "  Melting temp: 75.0°C\n"
        "  Free energy: -1.50 kcal/mol\n",
        report);
}

TEST(AnalyzeGenome, DegenerateGenomes) {
    struct Case {
        const char* name;
        const char* sequence;
        double gc, at, purine, pyrimidine, entropy, diversity;
        int32_t points_per_frame, max_cells, window_size, geometry_count;
        double melting_temp, free_energy, strand_separation;
        uint64_t hash;  // 0: not checked
        const char* report_tail;
    };
    // The single G has no tetramer window, so its diversity is 0. NNNNN has two windows, both with
    // code 0, so one distinct tetramer gives 1/256 = 0.00390625. Both have purine fraction 1.0,
    // yet their strand separations differ, following the AT content.
    static const Case kCases[] = {
        {"a single G", "G", 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 100, 220, 0, 1, 100.0, -2.0, 0.0, 177644,
         "  Melting temp: 100.0°C\n  Free energy: -2.00 kcal/mol\n"},
        {"N only counts as A", "NNNNN", 0.0, 1.0, 1.0, 0.0, 0.0, 0.00390625, 102, 20, 0, 1, 50.0, -1.0,
         0.6180339887498948, 0, "  Melting temp: 50.0°C\n  Free energy: -1.00 kcal/mol\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EngineState state{};
        std::string report = analyze(&state, c.sequence);
        EXPECT_EQ(c.gc, state.gc_content);
        EXPECT_EQ(c.at, state.at_content);
        EXPECT_EQ(c.purine, state.purine_fraction);
        EXPECT_EQ(c.pyrimidine, state.pyrimidine_fraction);
        EXPECT_EQ(c.entropy, state.entropy);
        EXPECT_EQ(c.diversity, state.tetramer_diversity);
        EXPECT_EQ(c.max_cells, state.max_cells);
        EXPECT_EQ(c.window_size, state.window_size);
        EXPECT_EQ(c.geometry_count, state.geometry_count);
        EXPECT_EQ(c.melting_temp, state.melting_temp);
        EXPECT_EQ(c.free_energy, state.free_energy);
        EXPECT_EQ(c.strand_separation, state.strand_separation);
        EXPECT_EQ(c.points_per_frame, state.points_per_frame);
        if (c.hash != 0) {
            EXPECT_EQ(c.hash, state.sequence_hash);
        }
        // The sizes are unsigned, so a report shorter than the tail would wrap the subtraction
        // below and make substr throw. ASSERT stops the test before that.
        ASSERT_GE(report.size(), strlen(c.report_tail));
        EXPECT_EQ(c.report_tail, report.substr(report.size() - strlen(c.report_tail)));
    }
}

TEST(AnalyzeGenome, KmersOfNCountAsA) {
    EngineState state{};
    analyze(&state, "NNNNN");
    // Five letters hold two tetramer and three trimer windows. The sums below match these slots,
    // so no other slot was counted.
    EXPECT_EQ(2u, state.tetramer_counts[0]);
    EXPECT_EQ(3u, state.codon_counts[0]);
    EXPECT_EQ(2u, sum(state.tetramer_counts, 256));
    EXPECT_EQ(3u, sum(state.codon_counts, 64));
}

TEST(AnalyzeGenome, PointsPerFrameFollowsTheLength) {
    struct Case {
        uint64_t length;
        int32_t points;
    };
    // The expected values follow 100 + (length mod 1000) / 2 in whole numbers: 48502 gives 100 +
    // 251 = 351, and 1000 falls back to 100. The largest result is 599, which the frame tests rely
    // on with their buffers of 600 vertices.
    static const Case kCases[] = {{1, 100}, {999, 599}, {1000, 100}, {1001, 100}, {1999, 599}, {48502, 351}};
    for (const Case& c : kCases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        EngineState state{};
        analyze(&state, std::string(c.length, 'A'));
        EXPECT_EQ(c.points, state.points_per_frame);
    }
}

TEST(AnalyzeGenome, TetramerDiversitySetsTheGeometryCount) {
    const std::string all = de_bruijn_acgt4();
    ASSERT_EQ(259u, all.size());
    struct Case {
        const char* name;
        std::string sequence;
        double diversity;
        int32_t geometry_count;
    };
    // The first 35 letters hold 35 - 3 = 32 windows, all different because no tetramer recurs in
    // the sequence. That is 32/256 = 0.125, and 1 + 8 * 0.125 gives 2 geometries.
    const Case cases[] = {
        {"all 256 tetramers", all, 1.0, 9},
        {"32 distinct tetramers", all.substr(0, 35), 0.125, 2},
        {"three bases, no tetramer", "ACG", 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineState state{};
        analyze(&state, c.sequence);
        EXPECT_EQ(c.diversity, state.tetramer_diversity);
        EXPECT_EQ(c.geometry_count, state.geometry_count);
    }
}

// Each analysis counts its own genome from zero, whatever an earlier one left.
TEST(AnalyzeGenome, KmerCountsStartFromZero) {
    EngineState state{};
    // The same state is used twice on purpose. This run leaves 4997 in slot 170, which would show
    // in the sums below if the second run added to old counts.
    analyze(&state, std::string(5000, 'G'));
    analyze(&state, "ACGTAC");
    EXPECT_EQ(3u, sum(state.tetramer_counts, 256));
    EXPECT_EQ(4u, sum(state.codon_counts, 64));
    EXPECT_EQ(0u, state.tetramer_counts[170]);  // GGGG of the first genome
}

TEST(AnalyzeGenome, NothingToAnalyzeChangesNothing) {
    static const char kNotEmpty[] = "ACGT";
    struct Case {
        const char* name;
        const char* sequence;
        uint64_t length;
    };
    // Each case breaks one condition only: a null sequence with a nonzero length, then a valid
    // pointer with length 0.
    static const Case kCases[] = {{"no sequence", nullptr, 4}, {"length 0", kNotEmpty, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EngineState state;
        // A nonzero fill makes a field that is reset to zero visible. The two inputs are set after
        // it and before the snapshot, so they match in both copies.
        memset(&state, 0x5A, sizeof state);
        state.sequence = const_cast<char*>(c.sequence);
        state.length = c.length;
        EngineState before;
        // memcpy carries padding bytes over as well, which a struct assignment need not do, and
        // the memcmp below compares them.
        memcpy(&before, &state, sizeof state);
        testing::internal::CaptureStdout();
        run_analysis(&state);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ(0, memcmp(&before, &state, sizeof state));
    }
}

// ─── the counting pass against the plain loop ────────────────────────────────

// Lengths around the edges of the pass: no tetramer or trimer yet, one vector of sixteen, one
// block of 4096 letters, several blocks.
static const size_t kCountLengths[] = {1,    2,    3,    4,    5,    7,    8,    15,   16,
                                       17,   31,   32,   33,   63,   64,   65,   100,  255,
                                       4093, 4095, 4096, 4097, 4099, 8191, 8192, 8195, 100003};

// Alphabets the pass may meet: the four bases; bases with N and other letters; every byte but
// NUL, though the loader stores letters only.
static const std::string kAlphabets[] = {
    "ACGT",
    "ACGTN",
    "ACGTNRYKMSWBDHVXZ",
    std::string("ACGT") + std::string(1, '\xFF') + "\x01 az",
};

std::string every_byte_but_nul() {
    std::string out;
    for (int c = 1; c < 256; ++c) {
        out += static_cast<char>(c);
    }
    return out;
}

// The counting pass at every level this build and processor have, each against the plain loop.
void expect_counts_equal_plain(const std::string& genome) {
    PlainCounts plain;
    plain_count(genome.data(), genome.size(), &plain);
    for (SimdLevel level : available_levels()) {
        SCOPED_TRACE(level_name(level));
        LetterCounts counts;
        run_counting_pass(level, genome.data(), genome.size(), &counts);
        EXPECT_EQ(plain.hash, counts.hash);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(plain.classes[k], counts.classes[k]) << "class " << k;
        }
        // ASSERT stops at the first differing slot instead of reporting hundreds. It leaves only
        // this helper, so the remaining levels are skipped for this genome while the caller goes
        // on to its next one.
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(plain.tetramers[k], counts.tetramers[k]) << "tetramer " << k;
        }
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(plain.trimers[k], counts.trimers[k]) << "trimer " << k;
        }
    }
}

// The library runs the widest level the processor has; the levels above compare each one.
TEST(BestSimdLevel, IsTheWidestAvailable) {
    // The comparisons below use enumerator order as width order, so a new level has to be declared
    // in that order and added to this list.
    for (SimdLevel level : {kSimdPlain, kSimdSse2, kSimdAvx2}) {
        SCOPED_TRACE(level_name(level));
        if (simd_level_available(level)) {
            EXPECT_LE(level, best_simd_level());
        } else {
            // Together the two branches pin the answer: with SSE2 available and AVX2 not, the best
            // level must be at least SSE2 and below AVX2.
            EXPECT_GT(level, best_simd_level());
        }
    }
}

TEST(CountGenome, EqualsThePlainLoopOnRandomGenomes) {
    // Copied into a vector so that the alphabet of 255 bytes can be added for this test alone; the
    // whole-analysis comparison uses kAlphabets as it stands.
    std::vector<std::string> alphabets(std::begin(kAlphabets), std::end(kAlphabets));
    alphabets.push_back(every_byte_but_nul());
    // Every genome gets its own fixed seed, so a failure can be repeated. Inserting a length or
    // alphabet shifts the seeds of all later cases.
    uint64_t seed = 1;
    for (const std::string& alphabet : alphabets) {
        for (size_t length : kCountLengths) {
            SCOPED_TRACE("length " + std::to_string(length) + ", alphabet of " +
                         std::to_string(alphabet.size()));
            expect_counts_equal_plain(random_letters(length, seed++, alphabet));
        }
    }
}

TEST(CountGenome, EqualsThePlainLoopOnRunsAndRepeats) {
    struct Case {
        const char* name;
        std::string genome;
    };
    // Runs pile nearly all counts into one slot, which random genomes do not: 4097 T's put 4094
    // windows in tetramer 255 and also end one letter past a 4096 block. The period of five shares
    // no factor with 16, so the pattern falls differently in successive vectors.
    const Case cases[] = {
        {"one letter throughout", std::string(20000, 'A')},
        {"N throughout", std::string(5000, 'N')},
        {"T throughout", std::string(4097, 'T')},
        {"a period of five", repeat_unit("ACGTA", 3001)},
        {"de Bruijn", de_bruijn_acgt4()},
        {"the largest letters", repeat_unit("ZYZ", 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_counts_equal_plain(c.genome);
    }
}

// The largest genome the loader keeps, where the counts and the hash have run longest.
TEST(CountGenome, EqualsThePlainLoopOnTheLargestGenome) {
    expect_counts_equal_plain(random_letters(kMaxBases, 77, "ACGTN"));
}

// Every field of the record after the fast analysis and after the plain one, byte for byte.
TEST(AnalyzeGenome, EqualsThePlainAnalysisOnRandomGenomes) {
    uint64_t seed = 100;
    for (const std::string& alphabet : kAlphabets) {
        for (size_t length : kCountLengths) {
            SCOPED_TRACE("length " + std::to_string(length) + ", alphabet " + alphabet);
            std::string genome = random_letters(length, seed++, alphabet);
            EngineState fast;
            EngineState plain;
            // Both records start from the same bytes, so whatever neither analysis writes compares
            // equal, while a field that only one of them writes shows up.
            memset(&fast, 0x3C, sizeof fast);
            memset(&plain, 0x3C, sizeof plain);
            analyze(&fast, genome);
            // Taking the pointer from the fast record makes the pointer fields themselves equal in
            // the memcmp, and has both analyses read the same letters.
            plain.sequence = fast.sequence;
            plain.length = fast.length;
            plain_analyze_genome(&plain);
            // Comparing bytes is stricter than comparing values: floating-point results must agree
            // to the last bit, and 0.0 differs from -0.0.
            EXPECT_EQ(0, memcmp(&plain, &fast, sizeof fast));
        }
    }
}

}  // namespace
