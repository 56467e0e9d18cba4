// Every allocation of a run made to fail in turn: helixgen, velkor_host and the engine on its own
// run once for each k up to the number of allocations of a full run, with the k-th one failing.
// The program's own allocation sites must answer as designed (the message or none, the exit
// status, what the engine still holds); a failure inside the C runtime (a stdio buffer, a stream,
// the dynamic loader) must end in an "Error: " line or leave the run exactly as it was. No run
// may crash, leave a block of its own unreleased or a file open.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_state.h"
#include "fasta_reader.h"
#include "genome_counts.h"
#include "program_run.h"
#include "scratch.h"
#include "spiral_state.h"
#include "timing_mask.h"

namespace {

// Two records of 600,000 bases each, ACGT repeated (GC content 0.5: 120 cells; 1,200,000
// bases: 100 points per frame). Together they pass 1 MiB, so helixgen's buffer grows once.
std::string two_record_fasta() {
    std::string line;
    for (int i = 0; i < 15; ++i) {
        line += "ACGT";
    }
    line += '\n';
    std::string record;
    for (int i = 0; i < 10000; ++i) {
        record += line;
    }
    return ">first record\n" + record + ">second record\n" + record;
}

constexpr uint64_t kCellArrayBytes = 120 * sizeof(Cell);
constexpr uint64_t kFrameArrayBytes = 100 * sizeof(FrameVertex);
constexpr uint64_t kStrandBytes = 16 * sizeof(SpiralPoint);  // helixgen runs with 16 points

// One allocation the program makes itself, in the order a full run makes them, and what a run
// in which it fails must show.
struct ProgramSite {
    const char* site;
    const char* kind;
    uint64_t size;
    int exit_status;
    const char* err;  // the whole of standard error
    // Standard output: the full run's, cut before cut_at (nullptr: all of it), with "first record"
    // renamed "second record" when renamed is set, and tail appended.
    const char* cut_at;
    bool renamed;
    const char* tail;
    bool csv_written;  // the CSV equals the full run's; otherwise there is none
};

struct ProgramCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    const char* csv;  // nullptr: the program writes none
    std::vector<ProgramSite> sites;
    std::vector<std::string> runtime_messages;  // each shown by at least one failure in the runtime
    bool may_fail;  // exit status 1 is a possible answer to a failure in the runtime
};

const char kNoLoad[] = "Error: Memory allocation failed\nFatal: Failed to load genome\n";
const char kNoState[] = "Fatal: Failed to initialize spiral state\n";

std::vector<ProgramCase> program_cases() {
    return {
        {"helixgen",
         HELIXGEN_PATH,
         {"genome.fasta", "16", "out.csv"},
         "out.csv",
         {
             {"the genome record", "malloc", sizeof(Genome), 1, "Fatal: Failed to load genome\n",
              "Loaded genome:", false, "", false},
             {"the sequence buffer", "malloc", 1048576, 1, kNoLoad, "Loaded genome:", false, "", false},
             {"the name copy", "malloc", 13, 0, "", nullptr, true, "", true},
             {"the sequence buffer's growth", "realloc", 2097152, 1, kNoLoad, "Loaded genome:", false, "",
              false},
             {"the spiral state", "malloc", sizeof(SpiralState), 1, kNoState, "\nGenerating", false, "",
              false},
             {"strand 1", "malloc", kStrandBytes, 1, kNoState, "\nGenerating", false, "", false},
             {"strand 2", "malloc", kStrandBytes, 1, kNoState, "\nGenerating", false, "", false},
         },
         {"Error: Cannot open FASTA file: genome.fasta\n", "Error: Cannot create output file: out.csv\n"},
         true},
        {"velkor_host",
         VELKOR_HOST_PATH,
         {"genome.fasta", "2", "0", "7", "frames.csv"},
         "frames.csv",
         {
             {"the counting passes", "malloc", kGenomeCountsBytes, 1, "", "Analyzing genome", false, "",
              false},
             {"the 16 MiB sequence buffer", "malloc", kSequenceBufferBytes, 1, "", "Analyzing genome", false,
              "", false},
             {"the header text", "malloc", 13, 0, "", nullptr, false, "", true},
             {"the cell array", "calloc", kCellArrayBytes, 1, "", "\nVelkor initialized", false, "", false},
             {"the host's strand 1 array", "calloc", kFrameArrayBytes, 1, "Error: Out of memory\n", "Wrote ",
              false, "", false},
             {"the host's strand 2 array", "calloc", kFrameArrayBytes, 1, "Error: Out of memory\n", "Wrote ",
              false, "", false},
         },
         {"Error: Cannot load ", "Error: Cannot open genome.fasta\n", "Error: Cannot create frames.csv\n"},
         true},
        {"the engine alone",
         ENGINE_PROBE_PATH,
         {"genome.fasta"},
         nullptr,
         {
             {"the counting passes", "malloc", kGenomeCountsBytes, 0, "", "Analyzing genome", false,
              "probe: result -1\nprobe: length 0\nprobe: header (none)\nprobe: sequence (none)\n"
              "probe: cells (none)\nprobe: initialized 0\n",
              false},
             {"the 16 MiB sequence buffer", "malloc", kSequenceBufferBytes, 0, "", "Analyzing genome", false,
              "probe: result -1\nprobe: length 0\nprobe: header (none)\nprobe: sequence (none)\n"
              "probe: cells (none)\nprobe: initialized 0\n",
              false},
             // The next header line is tried, so the second record names the genome.
             {"the header text", "malloc", 13, 0, "", nullptr, true, "", false},
             // The report is out, and nothing of the new genome is kept: the record is as it was.
             {"the cell array", "calloc", kCellArrayBytes, 0, "", "\nVelkor initialized", false,
              "probe: result -1\nprobe: length 0\nprobe: header (none)\nprobe: sequence (none)\n"
              "probe: cells (none)\nprobe: initialized 0\n",
              false},
         },
         {"Error: Cannot open genome.fasta\n"},
         false},
    };
}

std::string renamed(std::string text) {
    for (size_t at = text.find("first record"); at != std::string::npos; at = text.find("first record", at)) {
        text.replace(at, 12, "second record");
    }
    return text;
}

std::string expected_out(const std::string& full, const ProgramSite& site) {
    std::string out = site.renamed ? renamed(full) : full;
    if (site.cut_at != nullptr) {
        size_t at = out.find(site.cut_at);
        EXPECT_NE(std::string::npos, at) << "the full run prints no \"" << site.cut_at << "\"";
        out = out.substr(0, at);
    }
    return out + site.tail;
}

std::string call_text(const SeamCall& call) {
    return call.kind + " " + std::to_string(call.size) + (call.program ? " program" : " runtime");
}

bool every_line_is_an_error(const std::string& err) {
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Error: ", 0) != 0 && line.rfind("Fatal: ", 0) != 0) {
            return false;
        }
    }
    return !err.empty() && err.back() == '\n';
}

TEST(AllocationFailure, EveryCallOfARunFailsInTurn) {
    const std::string fasta = two_record_fasta();
    for (const ProgramCase& c : program_cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = scratch_folder("run");
        write_file(dir + "/genome.fasta", fasta);
        std::string csv_path = c.csv != nullptr ? dir + "/" + c.csv : "";

        RunOptions counted;
        counted.seam = true;
        ProgramRun full = run_program(c.program, c.args, dir, counted);
        ASSERT_TRUE(full.exited && full.exit_status == 0) << describe(full);
        ASSERT_EQ("", full.err);
        ASSERT_TRUE(full.report.present) << "the seam wrote no report";
        EXPECT_EQ(0, full.report.live_program_blocks);
        EXPECT_EQ(0, full.report.open_files);
        const std::string full_out = mask_timing(full.out);
        const std::string full_csv = c.csv != nullptr ? read_file(csv_path) : "";
        const std::vector<SeamCall>& calls = full.report.calls;

        // The program's own calls are exactly the sites of the table, in this order.
        std::vector<size_t> site_of_call(calls.size(), SIZE_MAX);
        std::vector<std::string> seen, wanted;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].program) {
                continue;
            }
            if (seen.size() < c.sites.size()) {
                site_of_call[i] = seen.size();
            }
            seen.push_back(call_text(calls[i]));
        }
        for (const ProgramSite& site : c.sites) {
            wanted.push_back(site.kind + (" " + std::to_string(site.size)) + " program");
        }
        ASSERT_EQ(wanted, seen) << "the program's allocation sites changed; the table must follow";

        std::vector<bool> message_seen(c.runtime_messages.size(), false);
        for (uint64_t k = 1; k <= calls.size(); ++k) {
            const SeamCall& call = calls[k - 1];
            size_t site = site_of_call[k - 1];
            SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls.size()) + " (" +
                         call_text(call) + (site != SIZE_MAX ? ", " + std::string(c.sites[site].site) : "") +
                         ") fails");
            std::filesystem::remove(csv_path);
            RunOptions failing = counted;
            failing.fail_at = k;
            ProgramRun run = run_program(c.program, c.args, dir, failing);

            ASSERT_TRUE(run.exited) << describe(run);
            ASSERT_TRUE(run.report.present) << "main did not return; " << describe(run);
            EXPECT_EQ(k, run.report.failed);
            ASSERT_GE(run.report.calls.size(), k);
            EXPECT_EQ(call_text(call), call_text(run.report.calls[k - 1]))
                << "the run took another road before the failure";
            EXPECT_EQ(0, run.report.live_program_blocks) << "a block of the program's own was not released";
            EXPECT_EQ(0, run.report.open_files) << "a file was left open";
            std::string out = mask_timing(run.out);
            bool csv_exists = c.csv != nullptr && file_exists(csv_path);

            if (site != SIZE_MAX) {
                const ProgramSite& expected = c.sites[site];
                EXPECT_EQ(expected.exit_status, run.exit_status) << run.err;
                EXPECT_EQ(expected.err, run.err);
                EXPECT_EQ(expected_out(full_out, expected), out);
                EXPECT_EQ(expected.csv_written, csv_exists);
                if (expected.csv_written && csv_exists) {
                    EXPECT_TRUE(full_csv == read_file(csv_path)) << "the CSV differs";
                }
                continue;
            }
            // A failure inside the runtime: reported, or absorbed without a trace.
            for (size_t m = 0; m < c.runtime_messages.size(); ++m) {
                if (run.err.find(c.runtime_messages[m]) != std::string::npos) {
                    message_seen[m] = true;
                }
            }
            if (run.err.empty()) {
                EXPECT_EQ(0, run.exit_status) << "a failure without a message";
                EXPECT_EQ(full_out, out);
                if (c.csv != nullptr) {
                    EXPECT_TRUE(csv_exists && full_csv == read_file(csv_path)) << "the CSV differs";
                }
            } else {
                EXPECT_TRUE(every_line_is_an_error(run.err)) << run.err;
                EXPECT_TRUE(run.exit_status == 0 || (c.may_fail && run.exit_status == 1)) << describe(run);
            }
        }
        for (size_t m = 0; m < c.runtime_messages.size(); ++m) {
            EXPECT_TRUE(message_seen[m])
                << "no failure in the runtime showed \"" << c.runtime_messages[m] << "\"";
        }
        printf("[ figures  ] %s: %zu allocation calls, %zu of them the program's own, each failed in turn\n",
               c.name, calls.size(), c.sites.size());
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
