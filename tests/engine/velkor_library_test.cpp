// libvelkor as a host sees it: loaded with dlopen, bound by name, driven through its lifecycle;
// and its dynamic symbol table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "init_failures.h"
#include "library_handle.h"
#include "program_run.h"

namespace {

// Keeps the result together with both captured streams, so a test can check that a success leaves
// standard error empty and a failure leaves standard output empty.
struct Call {
    int32_t result;
    std::string out, err;
};

// Googletest allows one capture per stream at a time, so this must not be called while a test has
// its own capture open. Both streams are taken back before returning.
Call init(const Velkor& lib, const std::string& path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int32_t result = lib.init_engine(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    return {result, out, testing::internal::GetCapturedStderr()};
}

// Two host arrays with a known fill, big enough for any frame.
struct HostArrays {
    // 600 exceeds the 100 and 106 points of the genomes used here, and the spare room lets
    // untouched() also notice writes past a frame's end.
    std::vector<FrameVertex> strand1 = std::vector<FrameVertex>(600);
    std::vector<FrameVertex> strand2 = std::vector<FrameVertex>(600);
    HostArrays() {
        // The fills differ between the strands, so data copied from one array to the other would
        // show too.
        memset(strand1.data(), 0x11, 600 * sizeof(FrameVertex));
        memset(strand2.data(), 0x22, 600 * sizeof(FrameVertex));
    }
    // Builds a second, freshly filled pair and compares every byte, so even a single changed
    // vertex field counts as a touch.
    bool untouched() const {
        HostArrays fresh;
        return memcmp(fresh.strand1.data(), strand1.data(), 600 * sizeof(FrameVertex)) == 0 &&
               memcmp(fresh.strand2.data(), strand2.data(), 600 * sizeof(FrameVertex)) == 0;
    }
};

struct Getters {
    int32_t length, points, cells;
    double radius;
};

Getters getters(const Velkor& lib) {
    return {lib.get_genome_length(), lib.get_points_per_frame(), lib.get_max_cells(), lib.get_core_radius()};
}

// The radius is compared exactly, without a tolerance: the same genome must give the same double
// every time.
void expect_getters(const Getters& expected, const Velkor& lib) {
    Getters now = getters(lib);
    EXPECT_EQ(expected.length, now.length);
    EXPECT_EQ(expected.points, now.points);
    EXPECT_EQ(expected.cells, now.cells);
    EXPECT_EQ(expected.radius, now.radius);
}

// A refusal has two halves: the result is -1, and nothing has been written to either array, not
// even part of a frame.
void expect_refused(const Velkor& lib, int32_t cell, int32_t start) {
    HostArrays arrays;
    EXPECT_EQ(-1, lib.get_frame_data(cell, start, arrays.strand1.data(), arrays.strand2.data()));
    EXPECT_TRUE(arrays.untouched());
}

// Expected values for acgt_250.fasta and tiny.fasta, in the order length, points, cells, radius.
// The tests take the valid frame sizes, 100 and 106, from the same genomes.
constexpr Getters kAcgt250 = {1000, 100, 120, 0.5116672736016927};
constexpr Getters kTiny = {12, 106, 103, 0.05605034153776294};

TEST(VelkorLifecycle, FreshLibraryAnswersZeroAndRefusesFrames) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    // The capture spans all the calls up to the final checks: neither refusals nor cleanup may
    // print anything.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    expect_getters({0, 0, 0, 0.0}, lib);
    expect_refused(lib, 0, 0);
    expect_refused(lib, -1, 0);
    expect_refused(lib, 1, 0);
    // Called twice with nothing loaded, since cleanup must be harmless without a prior init and
    // when repeated.
    lib.cleanup_engine();
    lib.cleanup_engine();
    expect_getters({0, 0, 0, 0.0}, lib);
    expect_refused(lib, 0, 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    close_velkor(&lib);
}

TEST(VelkorLifecycle, InitOnMissingPathFailsThenSucceeds) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    std::string missing = scratch_path("missing.fasta");
    Call failed = init(lib, missing);
    EXPECT_EQ(-1, failed.result);
    EXPECT_EQ("", failed.out);
    EXPECT_EQ("Error: Cannot open " + missing + "\n", failed.err);
    expect_getters({0, 0, 0, 0.0}, lib);
    expect_refused(lib, 0, 0);

    Call ok = init(lib, fixture_path("acgt_250.fasta"));
    EXPECT_EQ(0, ok.result);
    EXPECT_EQ("", ok.err);
    // The fixture holds the host's output. Only the part before "genome_length:" is printed by
    // init_engine itself, so the rest is cut off before comparing.
    std::string expected = read_file(fixture_path("acgt_250.host.expected"));
    EXPECT_EQ(expected.substr(0, expected.find("genome_length:")), ok.out);
    expect_getters(kAcgt250, lib);
    HostArrays arrays;
    EXPECT_EQ(100, lib.get_frame_data(0, 0, arrays.strand1.data(), arrays.strand2.data()));
    close_velkor(&lib);
}

TEST(VelkorLifecycle, RefusalsLeaveTheArraysUntouched) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    ASSERT_EQ(0, init(lib, fixture_path("acgt_250.fasta")).result);
    struct Case {
        const char* name;
        int32_t cell;
        int32_t start;
    };
    // For 100 points the last accepted start is 2147483548, whose final position is 2147483647.
    // The row "last position past 2^31 - 1" uses 2147483549, one more, and would end at
    // 2147483648. Cell 1 is below the limit of 120 but refused because it was never activated;
    // cell 120 is the first number beyond the range.
    static const Case kCases[] = {
        {"cell -1", -1, 0},
        {"cell 1, never activated", 1, 0},
        {"cell max_cells", 120, 0},
        {"negative start", 0, -1},
        {"lowest start", 0, INT32_MIN},
        {"last position past 2^31 - 1", 0, INT32_MAX - 100 + 2},
        {"largest start", 0, INT32_MAX},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect_refused(lib, c.cell, c.start);
    }
    HostArrays arrays;
    // The accepted side of the same edge: without it, a library that refused too early would pass
    // the table above.
    EXPECT_EQ(100, lib.get_frame_data(0, INT32_MAX - 100 + 1, arrays.strand1.data(), arrays.strand2.data()));
    close_velkor(&lib);
}

TEST(VelkorLifecycle, CleanupThenInitAgain) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    ASSERT_EQ(0, init(lib, fixture_path("acgt_250.fasta")).result);
    testing::internal::CaptureStdout();
    lib.cleanup_engine();
    // A repeated cleanup must be as quiet as the first.
    lib.cleanup_engine();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // The length goes; the derived parameters stay from the last analysis.
    expect_getters({0, kAcgt250.points, kAcgt250.cells, kAcgt250.radius}, lib);
    expect_refused(lib, 0, 0);

    Call again = init(lib, fixture_path("tiny.fasta"));
    EXPECT_EQ(0, again.result);
    expect_getters(kTiny, lib);
    HostArrays arrays;
    EXPECT_EQ(106, lib.get_frame_data(0, 5, arrays.strand1.data(), arrays.strand2.data()));
    EXPECT_EQ('A', arrays.strand1[0].base);  // position 5 of ACGTNACGTTAC
    close_velkor(&lib);
}

// A failed init_engine leaves a loaded genome serving the same frames as before.
TEST(VelkorLifecycle, FailedInitKeepsTheLoadedGenome) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    ASSERT_EQ(0, init(lib, fixture_path("tiny.fasta")).result);
    HostArrays before;
    // Start 40 lies beyond the 12 bases of this genome and is still valid: starts are limited by
    // the 32-bit range, not by the genome's length.
    ASSERT_EQ(106, lib.get_frame_data(0, 40, before.strand1.data(), before.strand2.data()));

    const std::vector<InitFailure> failures = make_init_failures(scratch_folder("failures"), VELKOR_FIXTURES);
    for (const InitFailure& c : failures) {
        SCOPED_TRACE(c.name);
        Call failed = init(lib, c.path);
        EXPECT_EQ(-1, failed.result);
        EXPECT_EQ("", failed.out);
        EXPECT_EQ(c.message, failed.err);
        expect_getters(kTiny, lib);
        // A new pair for each failure, so the comparison sees freshly drawn frames and not
        // leftovers. It has the same fill as before, so bytes the library does not write, such as
        // padding, match as well.
        HostArrays after;
        ASSERT_EQ(106, lib.get_frame_data(0, 40, after.strand1.data(), after.strand2.data()));
        EXPECT_EQ(0, memcmp(before.strand1.data(), after.strand1.data(), 106 * sizeof(FrameVertex)));
        EXPECT_EQ(0, memcmp(before.strand2.data(), after.strand2.data(), 106 * sizeof(FrameVertex)));
    }
    close_velkor(&lib);
}

// Loading over a loaded genome must replace its length and its derived parameters together, with
// no cleanup_engine call between.
TEST(VelkorLifecycle, SecondInitWithoutCleanupTakesTheNewGenome) {
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    ASSERT_EQ(0, init(lib, fixture_path("tiny.fasta")).result);
    Call second = init(lib, fixture_path("acgt_250.fasta"));
    EXPECT_EQ(0, second.result);
    expect_getters(kAcgt250, lib);
    HostArrays arrays;
    EXPECT_EQ(100, lib.get_frame_data(0, 0, arrays.strand1.data(), arrays.strand2.data()));
    close_velkor(&lib);
}

// The dynamic symbol table holds the names of the library's export list and nothing else.
TEST(VelkorExports, ExactlyTheListedNames) {
    ProgramRun nm =
        run_program(HELIX_NM_PATH, {"-D", "--defined-only", VELKOR_LIBRARY_PATH}, scratch_folder("nm"));
    // Without this check, a failed nm would look like a library with no exports; describe(nm) puts
    // the details in the failure message.
    ASSERT_TRUE(nm.exited && nm.exit_status == 0) << describe(nm);
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    std::string line;
    while (std::getline(lines, line)) {
        char address[64], type[8], name[256];
        // Keeps lines of the form address, type, name and skips others. The widths are one less
        // than the buffers, leaving room for the terminating NUL.
        if (sscanf(line.c_str(), "%63s %7s %255s", address, type, name) == 3) {
            names.insert(name);
        }
    }
// VELKOR_EXPORTS applies the macro it is given to each listed name. This one turns a name into a
// string literal and a comma, which together form the set's initializer; a trailing comma is
// allowed there.
#define VELKOR_TEST_NAME(name) #name,
    const std::set<std::string> expected = {VELKOR_EXPORTS(VELKOR_TEST_NAME)};
#undef VELKOR_TEST_NAME
    // Comparing whole sets fails in both directions: for a listed name that is missing and for a
    // symbol exported by accident.
    EXPECT_EQ(expected, names);
}

}  // namespace
