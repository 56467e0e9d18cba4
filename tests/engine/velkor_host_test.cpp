// velkor_host end to end: its command line, exit status, console output and frames CSV.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frames_csv_format.h"
#include "library_handle.h"
#include "program_run.h"

namespace {

// exit_status is -1 when the program ended without exiting normally, a value that no case below
// expects, so a crash cannot pass for a refusal.
struct HostRun {
    int exit_status;
    std::string out, err;
};

using Args = std::vector<std::string>;

// Runs the host in a scratch folder of the test's own; library empty: the default one.
HostRun run_host(const Args& args, const std::string& library = "", RunOptions options = RunOptions{}) {
    // The folder name is the same for every run within a test and mkdir's result is ignored, so a
    // second run finds the files the first one left. Tests that check an output file reset it,
    // delete it or read it before running again.
    std::string dir = scratch_path("run");
    mkdir(dir.c_str(), 0755);
    // The variable is added only for a named library; with an empty name the host is left to find
    // its default one.
    if (!library.empty()) {
        options.environment.push_back("VELKOR_LIBRARY=" + library);
    }
    ProgramRun run = run_program(VELKOR_HOST_PATH, args, dir, options);
    return {run.exited ? run.exit_status : -1, run.out, run.err};
}

// What input means depends on from: the path of a file for InputFrom::file, the bytes themselves
// for InputFrom::pipe, and nothing for InputFrom::closed, where the default is enough.
RunOptions input_from(InputFrom from, const std::string& input = "") {
    RunOptions options;
    options.input_from = from;
    options.input = input;
    return options;
}

// A separator at the very end adds no empty part, since getline finds nothing after it: "a\nb\n"
// gives two parts. Text whose lines all end in a newline therefore gives exactly its line count,
// which the size checks below rely on. An empty text gives no parts, while empty fields in the
// middle are kept.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// Follows the error line for a malformed command line (exit status 2); failures with status 1 are
// expected without it.
const char kUsage[] = "Usage: velkor_host FASTA [FRAMES [START [STEP [OUT.csv]]]]\n";

// Table of one run per case. Status 2 means the arguments were rejected before anything was
// printed to standard output; status 1 means the arguments parsed but the work failed. Where the
// genome loads first, its summary is still expected on standard output, even though a later frame
// or CSV file is refused.
TEST(VelkorHost, ExitStatusAndMessages) {
    const std::string tiny = fixture_path("tiny.fasta");
    const std::string no_bases = fixture_path("no_bases.fasta");
    const std::string expected_tiny = read_file(fixture_path("tiny.host.expected"));
    struct Case {
        const char* name;
        Args args;
        std::string library;
        int exit_status;
        std::string out;
        std::string err;  // the whole of standard error, or its first line when it ends in '…'
        RunOptions options = RunOptions{};
    };
    // Some rows depend on arithmetic. In "a frame past 2^31 - 1", frame 1 starts at 2147483000 +
    // 600 = 2147483600 and its 106 points would end at 2147483705, beyond 2147483647, while frame
    // 0 ends at 2147483105 and is fine. /dev/full opens normally but fails on writing, so that row
    // reaches the write error and not the create error. --help and --version are options only when
    // they stand alone; with company they are FASTA paths.
    const Case cases[] = {
        {"no argument", {}, "", 2, "", kUsage},
        {"too many arguments",
         {tiny, "1", "0", "1", "a.csv", "extra"},
         "",
         2,
         "",
         std::string("Error: too many arguments (6, at most 5)\n") + kUsage},
        {"FRAMES not a number",
         {tiny, "two"},
         "",
         2,
         "",
         std::string("Error: FRAMES 'two' is not a number\n") + kUsage},
        {"FRAMES negative",
         {tiny, "-1"},
         "",
         2,
         "",
         std::string("Error: FRAMES '-1' is out of range (0 to 2147483647)\n") + kUsage},
        {"START with trailing text",
         {tiny, "1", "5x"},
         "",
         2,
         "",
         std::string("Error: START '5x' is not a number\n") + kUsage},
        {"helixgen's order: a point count, then a CSV path",
         {tiny, "3", "my.csv"},
         "",
         2,
         "",
         std::string("Error: START 'my.csv' is not a number\n") + kUsage},
        {"START past 32 bits",
         {tiny, "1", "2147483648"},
         "",
         2,
         "",
         std::string("Error: START '2147483648' is out of range (-2147483648 to 2147483647)\n") + kUsage},
        {"STEP empty",
         {tiny, "1", "0", ""},
         "",
         2,
         "",
         std::string("Error: STEP '' is not a number\n") + kUsage},
        {"missing FASTA", {"missing.fasta"}, "", 1, "", "Error: Cannot open missing.fasta\n"},
        {"FASTA without bases", {no_bases}, "", 1, "", "Error: No sequence data in " + no_bases + "\n"},
        {"FASTA alone draws nothing", {tiny}, "", 0, expected_tiny, ""},
        {"a refused frame", {tiny, "1", "-1"}, "", 1, expected_tiny, "Error: Frame 0 at start -1 refused\n"},
        {"a frame past 2^31 - 1",
         {tiny, "2", "2147483000", "600"},
         "",
         1,
         expected_tiny,
         "Error: Frame 1 at start 2147483600 refused\n"},
        {"a CSV file that cannot be created",
         {tiny, "1", "0", "1", "no/such/dir.csv"},
         "",
         1,
         expected_tiny,
         "Error: Cannot create no/such/dir.csv\n"},
        {"a CSV write that fails",
         {tiny, "3", "0", "106", "/dev/full"},
         "",
         1,
         expected_tiny,
         "Error: Cannot write /dev/full\n"},
        {"a library that does not exist",
         {tiny},
         "/no/such/libvelkor.so",
         1,
         "",
         "Error: Cannot load /no/such/libvelkor.so…"},
        {"FASTA - is standard input", {"-"}, "", 0, expected_tiny, "", input_from(InputFrom::file, tiny)},
        {"FASTA - with standard input closed",
         {"-"},
         "",
         1,
         "",
         "Error: Cannot open /dev/stdin\n",
         input_from(InputFrom::closed)},
        {"--help beside another argument is a path",
         {"--help", "1"},
         "",
         1,
         "",
         "Error: Cannot open --help\n"},
        {"--version beside another argument is a path",
         {"--version", "1", "0"},
         "",
         1,
         "",
         "Error: Cannot open --version\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run = run_host(c.args, c.library, c.options);
        EXPECT_EQ(c.exit_status, run.exit_status);
        EXPECT_EQ(c.out, run.out);
        // The mark is a multi-byte character in UTF-8, so its length is taken from size() and not
        // assumed to be 1.
        const std::string ellipsis = "…";
        // The size test comes first because c.err is often empty: the subtraction would wrap to a
        // huge position and compare would throw std::out_of_range.
        if (c.err.size() > ellipsis.size() &&
            c.err.compare(c.err.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            // Position 0 makes this a prefix match. The text after the library's path is left
            // open; run.err is printed on failure so that it can be read.
            EXPECT_EQ(0u, run.err.find(c.err.substr(0, c.err.size() - ellipsis.size()))) << run.err;
        } else {
            EXPECT_EQ(c.err, run.err);
        }
    }
}

// Every frame start is checked before OUT.csv is touched, and the input is never the output: a
// refusal leaves an earlier frames.csv exactly as it was, with no temporary file beside it.
TEST(VelkorHost, RefusesBeforeItWrites) {
    const std::string tiny = fixture_path("tiny.fasta");
    const std::string expected_tiny = read_file(fixture_path("tiny.host.expected"));
    // The folder run_host uses, prepared here first because the input copy and the link must exist
    // before the host starts.
    const std::string dir = scratch_path("run");
    mkdir(dir.c_str(), 0755);
    const std::string input = dir + "/input.fasta";
    const std::string link = dir + "/link.fasta";
    // A copy stands in for the fixture, because two cases name their input as the output and a
    // failure there must not damage the shared file.
    write_scratch_file("run/input.fasta", read_file(tiny));
    // symlink fails when the name already exists, so a link left by an earlier run has to go
    // first. Its relative target is resolved from the link's own folder.
    remove(link.c_str());
    ASSERT_EQ(0, symlink("input.fasta", link.c_str()));
    // 18 is the length of "points_per_frame: "; stoll then reads the digits and stops at the end
    // of the line. For this genome the result is 106.
    const int64_t points = std::stoll(expected_tiny.substr(expected_tiny.find("points_per_frame: ") + 18));
    // With 106 points this is 2147483647 - 106 + 1 = 2147483542, whose last position, 105 further
    // on, is exactly 2147483647.
    const int64_t last_taken = INT32_MAX - points + 1;  // the last start get_frame_data takes
    struct Case {
        const char* name;
        Args args;
        std::string err;
    };
    // The message must name the first frame that does not fit. START 10 with STEP -3 gives 10, 7,
    // 4, 1, -2, so frame 4 is refused. With STEP 1000000000, frame 3 starts at 3000000000, which
    // needs more than 32 bits to compute and print. With STEP 1 the frame number equals its start,
    // so the first refusal is 2147483543. The last two rows reach the same input file by its own
    // name and through the link.
    const Case cases[] = {
        {"a negative START", {tiny, "3", "-1"}, "Error: Frame 0 at start -1 refused\n"},
        {"a negative STEP that passes 0", {tiny, "5", "10", "-3"}, "Error: Frame 4 at start -2 refused\n"},
        {"a STEP that passes the last start",
         {tiny, "4", "0", "1000000000"},
         "Error: Frame 3 at start 3000000000 refused\n"},
        {"the last of 2^31 - 1 frames",
         {tiny, "2147483647", "0", "1"},
         "Error: Frame " + std::to_string(last_taken + 1) + " at start " + std::to_string(last_taken + 1) +
             " refused\n"},
        {"the input as OUT.csv",
         {input, "1", "0", "1", input},
         "Error: Output file is the input file: " + input + "\n"},
        {"the input through a link as OUT.csv",
         {input, "1", "0", "1", link},
         "Error: Output file is the input file: " + link + "\n"},
    };
    const std::string earlier = "an earlier frames file\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so damage done by one case is not blamed on the next.
        write_scratch_file("run/frames.csv", earlier);
        HostRun run = run_host(c.args);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(expected_tiny, run.out);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(earlier, read_file(dir + "/frames.csv"));
        EXPECT_EQ(read_file(tiny), read_file(input)) << "the input was changed";
    }
    // Starts that all fit, the last one exactly at the edge, are drawn.
    HostRun run = run_host({tiny, "2", std::to_string(last_taken - 7), "7"});
    // The two starts are 7 below the last accepted one and that one itself, so this shows the
    // limit is not one too strict.
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_NE(earlier, read_file(dir + "/frames.csv"));
    std::string listing = read_file(dir + "/frames.csv");
    // One header line, then two frames of two strands with one line per point: 1 + 2 * 2 * 106 =
    // 425 newlines.
    EXPECT_EQ(1 + 2 * 2 * static_cast<size_t>(points),
              static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')));
}

// The CSV holds every field of every record, printed so that each float reads back to the very
// value the library wrote; the same frames drawn in this process are the reference.
TEST(VelkorHost, CsvRecordsRoundTrip) {
    HostRun run = run_host({fixture_path("tiny.fasta"), "2", "3", "5", "out.csv"});
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ(read_file(fixture_path("tiny.host.expected")) + "Wrote 2 frames to out.csv\n", run.out);
    std::vector<std::string> lines = split(read_file(scratch_path("run") + "/out.csv"), '\n');
    // ASSERT, because the loops below index lines up to the last of these 425 without further
    // checks.
    ASSERT_EQ(1u + 2 * 2 * 106, lines.size());
    EXPECT_EQ(FRAMES_CSV_HEADER, lines[0] + "\n");

    // The reference comes from the library loaded into the test process, separate from the copy
    // the host process used.
    Velkor lib;
    ASSERT_NO_FATAL_FAILURE(open_fresh_velkor(&lib));
    // init_engine prints its own report; it is captured and dropped to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, lib.init_engine(fixture_path("tiny.fasta").c_str()));
    testing::internal::GetCapturedStdout();
    std::vector<FrameVertex> strands[2] = {std::vector<FrameVertex>(106), std::vector<FrameVertex>(106)};
    size_t line = 1;
    for (int frame = 0; frame < 2; ++frame) {
        int32_t start = 3 + 5 * frame;
        // Both frames are drawn into cell 0 and the same two arrays, so a frame has to be compared
        // before the next one replaces it.
        ASSERT_EQ(106, lib.get_frame_data(0, start, strands[0].data(), strands[1].data()));
        for (int vertex = 0; vertex < 106; ++vertex) {
            for (int strand = 1; strand <= 2; strand++, line++) {
                SCOPED_TRACE("line " + std::to_string(line));
                const FrameVertex& v = strands[strand - 1][static_cast<size_t>(vertex)];
                std::vector<std::string> f = split(lines[line], ',');
                // 4 index columns, 6 floats, 3 for dimension, base and tetramer, and 4 for the
                // transition row make 17. ASSERT keeps the accesses up to f[16] in range.
                ASSERT_EQ(17u, f.size());
                EXPECT_EQ(std::to_string(frame), f[0]);
                EXPECT_EQ(std::to_string(strand), f[1]);
                EXPECT_EQ(std::to_string(vertex), f[2]);
                EXPECT_EQ(std::to_string(start), f[3]);
                const float floats[6] = {v.x, v.y, v.z, v.color[0], v.color[1], v.color[2]};
                for (int k = 0; k < 6; ++k) {
                    // An exact comparison on purpose: a CSV printed with too few digits would read
                    // back to a neighbouring float and fail here.
                    EXPECT_EQ(floats[k], strtof(f[4 + k].c_str(), nullptr)) << "column " << 4 + k;
                }
                EXPECT_EQ(std::to_string(v.dimension), f[10]);
                EXPECT_EQ(std::string(1, v.base), f[11]);
                EXPECT_EQ(std::to_string(v.tetramer), f[12]);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(v.transition_row[k], strtof(f[13 + k].c_str(), nullptr));
                }
            }
        }
    }
    close_velkor(&lib);
}

// Frames drawn from standard input are those drawn from the file.
TEST(VelkorHost, DashDrawsTheFramesOfTheFile) {
    HostRun by_path = run_host({fixture_path("tiny.fasta"), "2", "3", "5", "out.csv"});
    ASSERT_EQ(0, by_path.exit_status) << by_path.err;
    // Read now, because the runs below write to the same path.
    std::string csv_by_path = read_file(scratch_path("run") + "/out.csv");
    const struct {
        const char* name;
        RunOptions options;
    } cases[] = {
        {"a file", input_from(InputFrom::file, fixture_path("tiny.fasta"))},
        {"a pipe", input_from(InputFrom::pipe, read_file(fixture_path("tiny.fasta")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a run that wrote nothing would pass by leaving the CSV of the earlier run
        // in place.
        unlink((scratch_path("run") + "/out.csv").c_str());
        HostRun by_stdin = run_host({"-", "2", "3", "5", "out.csv"}, "", c.options);
        ASSERT_EQ(0, by_stdin.exit_status) << by_stdin.err;
        EXPECT_EQ(by_path.out, by_stdin.out);
        EXPECT_EQ(csv_by_path, read_file(scratch_path("run") + "/out.csv"));
    }
}

// -h, --help and --version alone answer without loading the library, even one that is missing.
TEST(VelkorHost, HelpAndVersion) {
    // The same missing library makes an ordinary run exit with status 1, so status 0 shows that
    // help did not need it.
    HostRun help = run_host({"--help"}, "/no/such/libvelkor.so");
    EXPECT_EQ(0, help.exit_status);
    EXPECT_EQ("", help.err);
    EXPECT_EQ(0u, help.out.find("Usage: velkor_host FASTA [FRAMES [START [STEP [OUT.csv]]]]\n"));
    // Fragments the help text must contain, checked separately so that its wording and layout can
    // change around them.
    const char* kMustName[] = {
        "- reads standard input",  "points_per_frame", "frames.csv", "VELKOR_LIBRARY", "standard output",
        "standard error",          "Exit status:",     "\n  0  ",    "\n  1  ",        "\n  2  ",
        "Example:\n  velkor_host "};
    for (const char* text : kMustName) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::string::npos, help.out.find(text));
    }
    HostRun short_help = run_host({"-h"});
    EXPECT_EQ(0, short_help.exit_status);
    EXPECT_EQ(help.out, short_help.out);

    HostRun version = run_host({"--version"}, "/no/such/libvelkor.so");
    EXPECT_EQ(0, version.exit_status);
    EXPECT_EQ("", version.err);
    EXPECT_EQ("velkor_host " HELIX_VERSION " (libvelkor " HELIX_VERSION ")\n", version.out);

    // Standard output goes to a device that refuses writes. The host has to notice the failed
    // write and report it, not exit with 0 after losing its answer.
    RunOptions to_full_device;
    to_full_device.output_file = "/dev/full";
    HostRun full = run_host({"--version"}, "", to_full_device);
    EXPECT_EQ(1, full.exit_status);
    EXPECT_EQ("Error: Cannot write to standard output\n", full.err);
}

// Only FRAMES is given, so START, STEP and the output name take their defaults: 0,
// points_per_frame and frames.csv.
TEST(VelkorHost, LambdaGenomeWithDefaults) {
    HostRun run = run_host({HELIX_LAMBDA_FASTA, "3"});
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos,
              run.out.find("\nVelkor initialized: 48502 bases (TRUE 100% FASTA-GENERATED)\n"));
    EXPECT_NE(std::string::npos, run.out.find("genome_length: 48502\npoints_per_frame: 351\n"));
    EXPECT_NE(std::string::npos, run.out.find("Wrote 3 frames to frames.csv\n"));
    std::vector<std::string> lines = split(read_file(scratch_path("run") + "/frames.csv"), '\n');
    ASSERT_EQ(1u + 3 * 2 * 351, lines.size());
    // Each frame starts points_per_frame positions after the previous one.
    EXPECT_EQ(0u, lines[1].find("0,1,0,0,"));
    EXPECT_EQ(0u, lines[1 + 2 * 351].find("1,1,0,351,"));
    EXPECT_EQ(0u, lines[1 + 4 * 351].find("2,1,0,702,"));
}

}  // namespace
