// libvelkor driven the way a careless host would: loaded and bound through velkor_host's own
// binding code, then thousands of random sequences of the seven calls, with good, missing, empty
// and unreadable paths, and cells and starts of every kind (negative, past the end, huge). A model
// of the engine's state predicts every answer: a refusal returns -1 and leaves both arrays as they
// were, an accepted frame is bit for bit the frame a separately loaded copy of the library draws
// for the same genome, and the getters always agree with what the sequence left.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "init_failures.h"
#include "program_run.h"
#include "scratch.h"
#include "seeded_random.h"
#include "velkor_binding.h"

namespace {

constexpr int kSequences = 2000;
constexpr int kMaxCallsPerSequence = 30;
constexpr size_t kArrayRecords = 700;  // more than any points_per_frame, to see writes past it

struct Getters {
    int32_t length = 0, points = 0, cells = 0;
    double radius = 0.0;
    bool operator==(const Getters&) const = default;
};

std::string text(const Getters& g) {
    return "length " + std::to_string(g.length) + ", points " + std::to_string(g.points) + ", cells " +
           std::to_string(g.cells) + ", radius " + std::to_string(g.radius);
}

Getters getters_of(const VelkorApi& api) {
    return {api.get_genome_length(), api.get_points_per_frame(), api.get_max_cells(), api.get_core_radius()};
}

// Two host arrays with a fill of their own, the same fill every time.
struct Arrays {
    std::vector<FrameVertex> strand1 = std::vector<FrameVertex>(kArrayRecords);
    std::vector<FrameVertex> strand2 = std::vector<FrameVertex>(kArrayRecords);
    Arrays() {
        memset(strand1.data(), 0xA5, kArrayRecords * sizeof(FrameVertex));
        memset(strand2.data(), 0x5A, kArrayRecords * sizeof(FrameVertex));
    }
    bool operator==(const Arrays& other) const {
        return memcmp(strand1.data(), other.strand1.data(), kArrayRecords * sizeof(FrameVertex)) == 0 &&
               memcmp(strand2.data(), other.strand2.data(), kArrayRecords * sizeof(FrameVertex)) == 0;
    }
};

struct Output {
    std::string out, err;
};

template <typename Call>
Output captured(Call call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    std::string out = testing::internal::GetCapturedStdout();
    return {out, testing::internal::GetCapturedStderr()};
}

// The low 32 bits as a signed value, as a host's own arithmetic might hand them over.
int32_t wrapped(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// A copy of the built library of its own: each copy loaded is an engine of its own.
// A bound library that is let go when the test leaves its scope, however it leaves; release_velkor
// may be called on it before that.
struct BoundVelkor : VelkorApi {
    BoundVelkor() : VelkorApi{} {}
    BoundVelkor(const BoundVelkor&) = delete;
    BoundVelkor& operator=(const BoundVelkor&) = delete;
    ~BoundVelkor() { release_velkor(this); }
};

std::string library_copy(const std::string& path) {
    write_file(path, read_file(VELKOR_LIBRARY_PATH));
    return path;
}

TEST(HostMisuse, RandomCallSequencesMatchTheModel) {
    const std::string dir = scratch_folder("misuse");
    const std::string fixtures = VELKOR_FIXTURES;
    const std::string bom = dir + "/bom.fasta";
    write_file(bom, "\xEF\xBB\xBF" + read_file(fixtures + "/tiny.fasta"));

    const std::vector<std::string> good = {fixtures + "/tiny.fasta", fixtures + "/acgt_250.fasta",
                                           HELIX_LAMBDA_FASTA, bom};
    const std::vector<InitFailure> bad = make_init_failures(dir, fixtures);

    // One separately loaded copy of the library per good genome draws the reference frames.
    std::vector<BoundVelkor> references(good.size());
    std::vector<Getters> expected_getters(good.size());
    for (size_t g = 0; g < good.size(); ++g) {
        std::string copy = library_copy(dir + "/reference_" + std::to_string(g) + ".so");
        ASSERT_EQ(0, bind_velkor(copy.c_str(), &references[g]));
        int32_t result = -1;
        captured([&] { result = references[g].init_engine(good[g].c_str()); });
        ASSERT_EQ(0, result) << good[g];
        expected_getters[g] = getters_of(references[g]);
    }

    const char* seed_text = getenv("HELIX_MISUSE_SEED");
    const uint64_t seed = seed_text != nullptr ? strtoull(seed_text, nullptr, 10) : 20240601;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (HELIX_MISUSE_SEED repeats a run)");
    SeededRandom random{seed};
    auto pick = [&](uint64_t n) { return static_cast<size_t>(random.below(n)); };

    const std::string under_test = library_copy(dir + "/libvelkor_under_test.so");
    uint64_t calls = 0, frames_drawn = 0, refusals = 0, inits = 0;
    for (int sequence = 0; sequence < kSequences && !HasFatalFailure(); ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        BoundVelkor api;
        ASSERT_EQ(0, bind_velkor(under_test.c_str(), &api));
        Getters model;        // what the getters must answer
        int loaded = -1;      // the genome held, -1 for none
        std::string history;  // the calls so far, for a failure message
        int length = 1 + static_cast<int>(pick(kMaxCallsPerSequence));
        for (int step = 0; step < length; ++step) {
            calls++;
            size_t kind = pick(100);
            Output printed;
            if (kind < 15) {  // init_engine
                inits++;
                bool good_path = pick(2) == 0;
                int genome = good_path ? static_cast<int>(pick(good.size())) : -1;
                const InitFailure* failure = good_path ? nullptr : &bad[pick(bad.size())];
                const std::string& path = good_path ? good[static_cast<size_t>(genome)] : failure->path;
                history += "init(" + path + ") ";
                int32_t result = 0;
                printed = captured([&] { result = api.init_engine(path.c_str()); });
                if (good_path) {
                    ASSERT_EQ(0, result) << history;
                    EXPECT_EQ("", printed.err) << history;
                    EXPECT_NE(std::string::npos, printed.out.find("Velkor initialized: ")) << history;
                    model = expected_getters[static_cast<size_t>(genome)];
                    loaded = genome;
                } else {
                    ASSERT_EQ(-1, result) << history;
                    EXPECT_EQ("", printed.out) << history;
                    EXPECT_EQ(failure->message, printed.err) << history;
                }
            } else if (kind < 25) {  // cleanup_engine
                history += "cleanup ";
                printed = captured([&] { api.cleanup_engine(); });
                EXPECT_EQ("", printed.out + printed.err) << history;
                model.length = 0;  // the derived parameters stay
                loaded = -1;
            } else if (kind < 70) {  // get_frame_data
                const int32_t points = model.points, cells = model.cells, bases = model.length;
                // Half of the calls name cell 0 and a start that fits, the others anything at all.
                const int64_t top = INT32_MAX;
                const int32_t odd_cells[] = {
                    1,         -1,        cells - 1, cells,
                    cells + 1, INT32_MIN, INT32_MAX, wrapped(static_cast<int64_t>(random.next()))};
                const int32_t fitting_starts[] = {
                    0,         1,     wrapped(pick(2 * static_cast<uint64_t>(bases) + 1)),
                    bases - 1, bases, wrapped(top - points + 1)};
                const int32_t odd_starts[] = {wrapped(top - points + 2),
                                              INT32_MAX,
                                              -1,
                                              -points,
                                              INT32_MIN,
                                              wrapped(static_cast<int64_t>(random.next()))};
                int32_t cell = pick(2) == 0 ? 0 : odd_cells[pick(std::size(odd_cells))];
                int32_t start = pick(2) == 0 ? fitting_starts[pick(std::size(fitting_starts))]
                                             : odd_starts[pick(std::size(odd_starts))];
                // Now and then one of the arrays is missing.
                size_t missing = pick(10);
                history += "frame(" + std::to_string(cell) + ", " + std::to_string(start) +
                           (missing == 1   ? ", null"
                            : missing == 2 ? ", -, null"
                                           : "") +
                           ") ";
                Arrays arrays;
                FrameVertex* strand1 = missing == 1 ? nullptr : arrays.strand1.data();
                FrameVertex* strand2 = missing == 2 ? nullptr : arrays.strand2.data();
                int32_t result = 0;
                printed = captured([&] { result = api.get_frame_data(cell, start, strand1, strand2); });
                bool accepted = loaded >= 0 && cell == 0 && start >= 0 && strand1 != nullptr &&
                                strand2 != nullptr && static_cast<int64_t>(start) + points - 1 <= INT32_MAX;
                if (accepted) {
                    frames_drawn++;
                    ASSERT_EQ(points, result) << history;
                    Arrays reference;
                    ASSERT_EQ(points, references[static_cast<size_t>(loaded)].get_frame_data(
                                          cell, start, reference.strand1.data(), reference.strand2.data()));
                    EXPECT_TRUE(reference == arrays)
                        << "the frame differs from the reference, or a record past " << points
                        << " was written; " << history;
                } else {
                    refusals++;
                    ASSERT_EQ(-1, result) << history;
                    EXPECT_TRUE(Arrays() == arrays) << "a refused call wrote to the arrays; " << history;
                }
                EXPECT_EQ("", printed.out + printed.err) << history;
            } else {  // one of the four getters, alone
                size_t getter = pick(4);
                history += "getter" + std::to_string(getter) + " ";
                switch (getter) {
                    case 0:
                        EXPECT_EQ(model.length, api.get_genome_length()) << history;
                        break;
                    case 1:
                        EXPECT_EQ(model.points, api.get_points_per_frame()) << history;
                        break;
                    case 2:
                        EXPECT_EQ(model.cells, api.get_max_cells()) << history;
                        break;
                    default:
                        EXPECT_EQ(model.radius, api.get_core_radius()) << history;
                        break;
                }
            }
            Getters now = getters_of(api);
            ASSERT_TRUE(model == now)
                << "getters say " << text(now) << ", the model " << text(model) << "; " << history;
        }
        // A host ends with cleanup_engine before it lets the library go.
        captured([&] { api.cleanup_engine(); });
        release_velkor(&api);
    }
    for (size_t g = 0; g < references.size(); ++g) {
        references[g].cleanup_engine();
        release_velkor(&references[g]);
    }
    printf("[ figures  ] %d sequences, %llu calls: %llu init_engine, %llu frames drawn, %llu refused\n",
           kSequences, static_cast<unsigned long long>(calls), static_cast<unsigned long long>(inits),
           static_cast<unsigned long long>(frames_drawn), static_cast<unsigned long long>(refusals));
    std::filesystem::remove_all(dir);
}

// The lines of engine_reinit's output that begin with label, the label taken off.
std::string lines_of(const std::string& out, const std::string& label) {
    std::istringstream lines(out);
    std::string line, kept;
    while (std::getline(lines, line)) {
        if (line.rfind(label + ": ", 0) == 0) {
            kept += line.substr(label.size() + 2) + "\n";
        }
    }
    return kept;
}

// Each allocation of a second init_engine made to fail in turn, through the seam: a call that
// returns -1 leaves the earlier genome in place, serving the same frames and getters as before.
TEST(HostMisuse, AFailedInitKeepsTheEarlierGenome) {
    const std::string dir = scratch_folder("reinit");
    const std::string first = HELIX_LAMBDA_FASTA;
    const std::string second = std::string(VELKOR_FIXTURES) + "/acgt_250.fasta";
    const std::vector<std::string> args = {VELKOR_LIBRARY_PATH, first, second};
    RunOptions counted;
    counted.seam = true;
    ProgramRun full = run_program(ENGINE_REINIT_PATH, args, dir, counted);
    ASSERT_TRUE(full.exited && full.exit_status == 0) << describe(full);
    ASSERT_TRUE(full.report.present);
    const std::string before = lines_of(full.out, "first");
    ASSERT_EQ("result 0\n", before.substr(0, 9));
    ASSERT_NE(before, lines_of(full.out, "second")) << "the two genomes must differ";

    // The second init_engine's own calls follow the first one's cell array, its only calloc.
    const std::vector<SeamCall>& calls = full.report.calls;
    size_t first_cells = calls.size();
    for (size_t i = 0; i < calls.size() && first_cells == calls.size(); ++i) {
        if (calls[i].program && calls[i].kind == "calloc") {
            first_cells = i;
        }
    }
    ASSERT_LT(first_cells, calls.size());
    int refused = 0;
    bool cell_array_failed = false, buffer_failed = false;
    for (size_t k = first_cells + 1; k < calls.size(); ++k) {
        if (!calls[k].program) {
            continue;
        }
        SCOPED_TRACE("call " + std::to_string(k + 1) + " (" + calls[k].kind + " " +
                     std::to_string(calls[k].size) + ") fails");
        RunOptions failing = counted;
        failing.fail_at = k + 1;
        ProgramRun run = run_program(ENGINE_REINIT_PATH, args, dir, failing);
        ASSERT_TRUE(run.exited && run.exit_status == 0) << describe(run);
        EXPECT_EQ(0, run.report.live_program_blocks) << "a block of the engine's was not released";
        EXPECT_EQ(before, lines_of(run.out, "first"));
        std::string after = lines_of(run.out, "second");
        if (after.rfind("result -1\n", 0) == 0) {
            refused++;
            cell_array_failed |= calls[k].kind == "calloc";
            buffer_failed |= calls[k].size == 16777216;
            EXPECT_EQ(before.substr(9), after.substr(10))
                << "the earlier genome no longer serves what it served";
        } else {
            EXPECT_EQ(lines_of(full.out, "second"), after);
        }
    }
    EXPECT_TRUE(cell_array_failed) << "the cell array was never made to fail";
    EXPECT_TRUE(buffer_failed) << "the sequence buffer was never made to fail";
    printf("[ figures  ] %d failed init_engine calls, each leaving the earlier genome in place\n", refused);
    std::filesystem::remove_all(dir);
}

}  // namespace
