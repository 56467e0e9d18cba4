// init_engine and cleanup_engine on a record of the test's own: the cell array, failures that
// leave the record as it was, and a second init without cleanup.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "init_failures.h"
#include "owned_records.h"
#include "test_support.h"

namespace {

// What one init call gave back: its return code and the text it wrote to each stream, kept apart
// because the report is expected on stdout and failure messages on stderr.
struct InitResult {
    int32_t result;
    std::string out, err;
};

// Both captures start before the call and both are ended before returning, since GoogleTest allows
// one active capture per stream and the next init starts new ones.
InitResult init(EngineState* state, const std::string& path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int32_t result = init_engine_state(state, path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    return {result, out, testing::internal::GetCapturedStderr()};
}

// Summed in 64 bits, so adding up the 256 counters of 32 bits cannot wrap.
uint64_t tetramer_total(const EngineState& state) {
    uint64_t total = 0;
    for (uint32_t count : state.tetramer_counts) {
        total += count;
    }
    return total;
}

// The array length depends on the genome: 120 cells here, 103 for tiny.fasta in the second-init
// test below.
TEST(InitEngine, HalfGcGenomeGets120CellsWithOnlyCellZeroActive) {
    OwnedEngineState state;
    InitResult r = init(&state, fixture_path("acgt_250.fasta"));
    ASSERT_EQ(0, r.result);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(1, state.initialized);
    EXPECT_EQ(1000u, state.length);
    EXPECT_EQ(std::string("ACGT repeated 250 times"), state.header);
    ASSERT_EQ(120, state.max_cells);
    ASSERT_NE(nullptr, state.cells);

    const Cell& first = state.cells[0];
    EXPECT_EQ(1, first.active);
    EXPECT_EQ(0, first.reserved_a);
    EXPECT_EQ(0, first.reserved_b);
    for (double p : first.position) {
        EXPECT_EQ(0.0, p);
    }
    // Columns A then C of the matrix: only T is followed by A, only A by C.
    const double weights[8] = {0, 0, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(weights[i], first.transition_weights[i]) << "weight " << i;
    }

    // memcmp compares padding bytes too; a static object is zeroed whole before use, so its
    // padding is zero as well.
    static const Cell kZero{};
    for (int i = 1; i < 120; ++i) {
        EXPECT_EQ(0, memcmp(&kZero, &state.cells[i], sizeof(Cell))) << "cell " << i;
    }
}

TEST(InitEngine, AllAGenomeWeights) {
    OwnedEngineState state;
    std::string path = write_scratch_file("all_a.fasta", ">a\nAAAA\n");
    ASSERT_EQ(0, init(&state, path).result);
    // A is followed only by A, so row A is 1, 0, 0, 0, and the rows of C, G and T, which never
    // occur, are 0.25 throughout. Column A then reads 1, 0.25, 0.25, 0.25 and column C 0, 0.25,
    // 0.25, 0.25.
    const double weights[8] = {1, 0.25, 0.25, 0.25, 0, 0.25, 0.25, 0.25};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(weights[i], state.cells[0].transition_weights[i]) << "weight " << i;
    }
}

TEST(InitEngine, StartUpMessageFollowsTheReport) {
    OwnedEngineState state;
    InitResult r = init(&state, fixture_path("tiny.fasta"));
    ASSERT_EQ(0, r.result);
    const std::string tail =
        "  Free energy: -1.42 kcal/mol\n"
        "\n"
        "Velkor initialized: 12 bases (TRUE 100% FASTA-GENERATED)\n";
    // Must stop the test when it fails: the subtraction below is unsigned and would wrap on
    // shorter output.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
    // Position 0 means the output begins with this text, not merely that it contains it.
    EXPECT_EQ(0u, r.out.find("Analyzing genome for parameter generation...\n✓ Genome-derived parameters:\n"));
}

// Every failure of init_engine, from a fresh record and from a loaded one, leaves every byte of
// the record as it was; a loaded genome keeps serving.
TEST(InitEngine, FailuresLeaveTheRecordAsItWas) {
    const std::vector<InitFailure> failures = make_init_failures(scratch_folder("failures"), VELKOR_FIXTURES);
    for (bool loaded : {false, true}) {
        for (const InitFailure& c : failures) {
            SCOPED_TRACE(std::string(c.name) + (loaded ? ", genome loaded" : ", fresh record"));
            // A new record for each case, so one failure cannot colour the next.
            OwnedEngineState state;
            if (loaded) {
                ASSERT_EQ(0, init(&state, fixture_path("tiny.fasta")).result);
            }
            // A byte copy that shares the buffers but does not own them. It takes the size of the
            // owning type, which must therefore add no fields to EngineState, or the copy would
            // overrun.
            EngineState before;
            memcpy(&before, &state, sizeof state);
            InitResult r = init(&state, c.path);
            EXPECT_EQ(-1, r.result);
            EXPECT_EQ("", r.out);
            EXPECT_EQ(c.message, r.err);
            // Buffers are compared by address, so a failed init may not even swap them for equal
            // copies.
            EXPECT_EQ(0, memcmp(&before, &state, sizeof state));
        }
    }
}

TEST(InitEngine, SecondInitWithoutCleanupTakesTheNewGenome) {
    OwnedEngineState state;
    ASSERT_EQ(0, init(&state, fixture_path("acgt_250.fasta")).result);
    ASSERT_EQ(0, init(&state, fixture_path("tiny.fasta")).result);
    EXPECT_EQ(12u, state.length);
    EXPECT_EQ(std::string("ACGTNACGTTAC"), std::string(state.sequence));
    EXPECT_EQ(std::string("tiny genome"), state.header);
    // 12 bases give 12 - 3 = 9 windows of four; with the 997 of the first genome left in, the
    // total would be 1006.
    EXPECT_EQ(9u, tetramer_total(state));  // counted from zero
    EXPECT_EQ(103, state.max_cells);
    EXPECT_EQ(1, state.cells[0].active);
    EXPECT_EQ(1, state.initialized);
}

TEST(CleanupEngine, ReleasesBuffersAndKeepsParameters) {
    OwnedEngineState state;
    ASSERT_EQ(0, init(&state, fixture_path("acgt_250.fasta")).result);
    EngineState before;
    memcpy(&before, &state, sizeof state);
    // The second round runs on a record whose pointers are already null and must change nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("cleanup " + std::to_string(round + 1));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        cleanup_engine_state(&state);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(nullptr, state.sequence);
        EXPECT_EQ(nullptr, state.header);
        EXPECT_EQ(nullptr, state.cells);
        EXPECT_EQ(0u, state.length);
        EXPECT_EQ(0, state.initialized);
        // Everything from the composition figures to the tables stays.
        EXPECT_EQ(0, memcmp(&before.gc_content, &state.gc_content,
                            offsetof(EngineState, cells) - offsetof(EngineState, gc_content)));
    }
}

}  // namespace
