// The built program run end to end on tiny fixtures, compared with hand-checked golden files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "scratch.h"
#include "spiral_csv_format.h"
#include "timing_mask.h"

namespace {

// Both folders are fixed at compile time by macros. Golden files are read from the first, and also
// written there in update mode; fixtures are only read or copied from the second.
const std::filesystem::path kGoldenDir = HELIX_GOLDEN_DIR;
const std::filesystem::path kFixtureDir = HELIX_FIXTURE_DIR;

// The outcome of one finished run, with the two output streams kept apart so that each can be
// checked by itself.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs helixgen in dir with the given arguments; options say where standard input comes from.
RunResult run_helixgen(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const RunOptions& options = RunOptions{}) {
    // The program starts in dir, so relative genome and CSV names resolve there and whatever it
    // writes can be found and counted.
    ProgramRun run = run_program(HELIXGEN_PATH, args, dir.string(), options);
    // A run that did not exit by itself becomes -1. Exit statuses are not negative, so it fails a
    // comparison with any expected status.
    return {run.exited ? run.exit_status : -1, run.out, run.err};
}

// Several rows may name the same golden files, which states that their runs must give identical
// output: the counts "0" and "abc" share one set, and so do "-5" and a number of twenty digits.
struct CliCase {
    const char* golden;   // name of the golden files
    const char* fixture;  // copied into the run directory; null: none
    std::vector<std::string> args;
    int status;
    const char* csv;  // file the run must leave (compared with golden .csv); null: no CSV at all
};

// A CSV line's fields, each named by the header's column (the header line itself gives the names).
std::map<std::string, std::string> named_fields(const std::string& header, const std::string& line) {
    // Fields are split at plain commas, with no handling of quotes. Looking columns up by name
    // keeps the tests independent of the column order. With the header "strand,index", the line
    // "1,0" gives strand 1 and index 0.
    std::map<std::string, std::string> fields;
    std::istringstream names(header);
    std::istringstream values(line);
    std::string name;
    std::string value;
    // The header drives the loop, so values beyond its last column are not looked at.
    while (std::getline(names, name, ',')) {
        std::getline(values, value, ',');
        fields[name] = value;
    }
    return fields;
}

}  // namespace

// Each row runs in a fresh folder and is checked on its exit status, both output streams, the CSV
// and the number of files left behind.
TEST(HelixgenCli, GoldenRuns) {
    // The count 4294967297 is 2^32 + 1 and must behave as 1, while 99999999999999999999 does not
    // fit in 64 bits and must end like a negative count. The last two rows expect status 0: a CSV
    // that cannot be written is reported but does not fail the run.
    const CliCase kCases[] = {
        {"single_a", "single_a.fasta", {"single_a.fasta"}, 0, "spiral_output.csv"},
        {"acgt", "acgt.fasta", {"acgt.fasta", "4", "out.csv", "ignored", "args"}, 0, "out.csv"},
        {"acgt", "bom.fasta", {"bom.fasta", "4", "out.csv"}, 0, "out.csv"},
        {"empty_genome", "empty.fasta", {"empty.fasta", "10", "out.csv"}, 0, "out.csv"},
        {"count_zero", "acgt.fasta", {"acgt.fasta", "0", "out.csv"}, 0, "out.csv"},
        {"count_zero", "acgt.fasta", {"acgt.fasta", "abc", "out.csv"}, 0, "out.csv"},
        {"count_wraps_to_one", "acgt.fasta", {"acgt.fasta", "4294967297", "out.csv"}, 0, "out.csv"},
        {"count_negative", "acgt.fasta", {"acgt.fasta", "-5", "out.csv"}, 1, nullptr},
        {"count_negative", "acgt.fasta", {"acgt.fasta", "99999999999999999999", "out.csv"}, 1, nullptr},
        {"missing_file", nullptr, {"missing.fasta"}, 1, nullptr},
        {"default_fasta_missing", nullptr, {}, 1, nullptr},
        {"directory", nullptr, {".", "4", "out.csv"}, 1, nullptr},
        {"csv_missing_dir", "acgt.fasta", {"acgt.fasta", "4", "no/such.csv"}, 0, nullptr},
        {"csv_full_device", "acgt.fasta", {"acgt.fasta", "4", "/dev/full"}, 0, nullptr},
    };
    // With this variable set, whatever its value, each row rewrites its golden files before
    // comparing with them. The text comparisons then match by construction, while the status and
    // the file count are still tested, so the changed files have to be read by hand. Where rows
    // share a set, the last one run decides what it holds.
    const bool update = std::getenv("HELIX_UPDATE_GOLDEN") != nullptr;
    for (const CliCase& c : kCases) {
        std::ostringstream label;
        // The arguments join the golden name in the label because that name alone does not tell
        // rows with a shared set apart.
        label << c.golden;
        for (const std::string& arg : c.args) {
            label << ' ' << arg;
        }
        SCOPED_TRACE(label.str());
        std::filesystem::path dir = scratch_folder();
        if (c.fixture != nullptr) {
            std::filesystem::copy_file(kFixtureDir / c.fixture, dir / c.fixture);
        }
        RunResult run = run_helixgen(dir, c.args);
        // Timings differ from run to run, so they are masked before the text is either stored or
        // compared; the golden files hold the masked form.
        std::string out = mask_timing(run.out);
        std::filesystem::path golden = kGoldenDir / c.golden;
        if (update) {
            write_file(golden.string() + ".stdout", out);
            write_file(golden.string() + ".stderr", run.err);
            if (c.csv != nullptr) {
                write_file(golden.string() + ".csv", read_file(dir / c.csv));
            }
        }
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(read_file(golden.string() + ".stdout"), out);
        EXPECT_EQ(read_file(golden.string() + ".stderr"), run.err);
        // The count descends into subfolders, so a stray file is noticed wherever the run puts it
        // below dir.
        size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        if (c.csv != nullptr) {
            EXPECT_EQ(read_file(golden.string() + ".csv"), read_file(dir / c.csv));
        }
        // The fixture and the CSV count one each: the "acgt" rows expect 2 files, "missing_file"
        // expects 0. The row that writes to /dev/full expects 1, since the device lies outside the
        // folder.
        EXPECT_EQ((c.fixture != nullptr ? 1u : 0u) + (c.csv != nullptr ? 1u : 0u), files)
            << "no other file may be written";
        std::filesystem::remove_all(dir);
    }
}

// Only the genome path is given, so this run also pins the defaults: 8000 points and a CSV named
// spiral_output.csv. The lines are checked by rule, not against a golden file.
TEST(HelixgenCli, LambdaGenomeDefaultCount) {
    std::filesystem::path dir = scratch_folder();
    RunResult run = run_helixgen(dir, {HELIX_LAMBDA_FASTA});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("Length: 48502 bases\n"));
    EXPECT_NE(std::string::npos, run.out.find("Total points: 8000 (per strand)\n"));

    std::istringstream csv(read_file(dir / "spiral_output.csv"));
    std::string header;
    std::getline(csv, header);
    // getline drops the line end, which the header constant includes, so it is put back for the
    // comparison.
    EXPECT_EQ(SPIRAL_CSV_HEADER, header + "\n");
    // The count starts at 1 for the header, so inside the loop lines - 1 is the zero-based number
    // of the data line.
    size_t lines = 1;
    std::string line;
    while (std::getline(csv, line)) {
        SCOPED_TRACE(line);
        std::map<std::string, std::string> f = named_fields(header, line);
        // Strands alternate and each pair shares an index. The first data line has lines = 1,
        // giving strand 1 and index 0; the fourth has lines = 4, giving 3 % 2 = 1, so strand 2,
        // and 3 / 2 = 1, so index 1.
        EXPECT_EQ((lines - 1) % 2 == 0 ? "1" : "2", f["strand"]);
        EXPECT_EQ(std::to_string((lines - 1) / 2), f["index"]);
        ++lines;
        // The geometry's name and index must be the base's own.
        const std::string& base = f["base"];
        // The "?" matches no real row, so a base other than these four also fails the check.
        const char* expected = base == "A"   ? "0 Point"
                               : base == "T" ? "1 Line"
                               : base == "G" ? "2 Triangle"
                               : base == "C" ? "3 Tetrahedron"
                                             : "?";
        EXPECT_EQ(expected, f["dimension"] + " " + f["geometry"]);
    }
    // One header and two strands of 8000 points: 1 + 2 * 8000 = 16001.
    EXPECT_EQ(16001u, lines);
    std::filesystem::remove_all(dir);
}

// Every geometry as a user meets it: its row in the report's distribution (name, dimension,
// count, share and note) and its index and name beside each point's base in the CSV. Lower case
// reads as upper case; letters with no geometry of their own fall to the first row.
TEST(HelixgenCli, EveryGeometryInTheReportAndTheCsv) {
    // Fourteen letters: the eight with a row of their own, S and K without one, and four in lower
    // case. The point count passed below equals the length, so each letter yields exactly one
    // point per strand.
    const std::string bases = "ATGCNRYWSKacgt";
    std::filesystem::path dir = scratch_folder();
    write_file(dir / "eight.fasta", ">eight\n" + bases + "\n");
    RunResult run = run_helixgen(dir, {"eight.fasta", std::to_string(bases.size()), "out.csv"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);

    struct Row {
        const char* name;
        int dimension;
        int count;
        const char* share;
        const char* note;
    };
    const Row kRows[] = {
        {"Point", 1, 4, "28.57", "C"},      {"Line", 2, 2, "14.29", "D"},
        {"Triangle", 3, 2, "14.29", "E"},   {"Tetrahedron", 4, 2, "14.29", "F"},
        {"Pentachoron", 5, 1, "7.14", "G"}, {"Hexacross", 6, 1, "7.14", "A"},
        {"Heptacube", 7, 1, "7.14", "B"},   {"Octacube", 8, 1, "7.14", "C"},
    };
    std::string table;
    for (const Row& row : kRows) {
        char line[128];
        // The widths must match the report's own columns, since the table is compared as text,
        // padding included.
        std::snprintf(line, sizeof line, "%-15s %-8d %-10d %-12s%% %s\n", row.name, row.dimension, row.count,
                      row.share, row.note);
        table += line;
    }
    const std::string heading = "Geometry        Dim      Count      Percentage   Note\n";
    size_t at = run.out.find(heading);
    ASSERT_NE(std::string::npos, at) << run.out;
    // The inner find stops at the end of the heading line and the outer one at the end of the rule
    // below it; one more character is the start of the first row.
    size_t rows_at = run.out.find('\n', run.out.find('\n', at) + 1) + 1;  // past the heading and its rule
    // The extra line end requires a blank line straight after the eighth row, so a ninth row would
    // fail.
    EXPECT_EQ(table + "\n", run.out.substr(rows_at, table.size() + 1));

    // dimension, base and geometry of each line
    const char* kByBase[] = {"0 A Point",       "1 T Line",      "2 G Triangle",  "3 C Tetrahedron",
                             "4 N Pentachoron", "5 R Hexacross", "6 Y Heptacube", "7 W Octacube",
                             "0 S Point",       "0 K Point",     "0 A Point",     "3 C Tetrahedron",
                             "2 G Triangle",    "1 T Line"};
    std::istringstream csv(read_file(dir / "out.csv"));
    std::string header;
    std::getline(csv, header);
    std::string line;
    // The CSV goes point by point, with strand 1 before strand 2. Both lines of a point must carry
    // the same base and geometry, so one kByBase entry serves for the two.
    for (size_t i = 0; i < bases.size(); ++i) {
        for (int strand = 1; strand <= 2; ++strand) {
            SCOPED_TRACE(std::to_string(strand) + "," + std::to_string(i));
            // Stopping here keeps a CSV that is too short from being checked against the previous
            // line's text.
            ASSERT_TRUE(std::getline(csv, line));
            std::map<std::string, std::string> f = named_fields(header, line);
            EXPECT_EQ(std::to_string(strand), f["strand"]) << line;
            EXPECT_EQ(std::to_string(i), f["index"]) << line;
            EXPECT_EQ(kByBase[i], f["dimension"] + " " + f["base"] + " " + f["geometry"]) << line;
        }
    }
    // After the 28 expected lines the file has to end.
    EXPECT_FALSE(std::getline(csv, line)) << "a line too many: " << line;
    std::filesystem::remove_all(dir);
}

// "-" reads the genome from standard input: the same report and CSV as from the file; only the
// error lines name it "(standard input)".
TEST(HelixgenCli, DashReadsStandardInput) {
    // What input means depends on input_from: a path for a file, the bytes themselves for a pipe,
    // and nothing when standard input is closed.
    struct Case {
        const char* name;
        InputFrom input_from;
        std::string input;
        int status;
        const char* golden;  // stdout, stderr and CSV as the file gives them; null: the error below
    };
    const std::string acgt = (kFixtureDir / "acgt.fasta").string();
    const Case kCases[] = {
        {"a file", InputFrom::file, acgt, 0, "acgt"},
        {"a pipe", InputFrom::pipe, read_file(acgt), 0, "acgt"},
        {"a directory, which cannot be read", InputFrom::file, "/", 1, nullptr},
        {"standard input closed", InputFrom::closed, "", 1, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path dir = scratch_folder();
        RunOptions options;
        options.input_from = c.input_from;
        options.input = c.input;
        // The count and CSV name repeat those of the "acgt" golden run, which is why its files can
        // serve here unchanged.
        RunResult run = run_helixgen(dir, {"-", "4", "out.csv"}, options);
        EXPECT_EQ(c.status, run.status);
        if (c.golden != nullptr) {
            std::filesystem::path golden = kGoldenDir / c.golden;
            EXPECT_EQ(read_file(golden.string() + ".stdout"), mask_timing(run.out));
            EXPECT_EQ(read_file(golden.string() + ".stderr"), run.err);
            EXPECT_EQ(read_file(golden.string() + ".csv"), read_file(dir / "out.csv"));
        } else {
            EXPECT_EQ("Error: Cannot read FASTA file: (standard input)\nFatal: Failed to load genome\n",
                      run.err);
            // A failed load must end the run before the CSV is created.
            EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
        }
        std::filesystem::remove_all(dir);
    }
}

// The genome read from standard input is still the input: naming its file as the CSV keeps it.
TEST(HelixgenCli, DashInputIsNotReplacedByTheCsv) {
    std::filesystem::path dir = scratch_folder();
    // The contents are kept in memory so that the file can be compared byte for byte after the
    // run.
    const std::string genome = read_file(kFixtureDir / "acgt.fasta");
    write_file(dir / "genome.fasta", genome);
    RunOptions options;
    options.input_from = InputFrom::file;
    options.input = "genome.fasta";  // in dir, where the run starts
    RunResult run = run_helixgen(dir, {"-", "4", "genome.fasta"}, options);
    // Refusing to write the CSV leaves the status at 0, as with the unwritable CSV paths in
    // GoldenRuns.
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Error: Output file is the input file: genome.fasta\n", run.err);
    EXPECT_EQ(genome, read_file(dir / "genome.fasta"));
    std::filesystem::remove_all(dir);
}

// -h, --help and --version alone answer without a run: no banner, no file, status 0. With any
// other argument beside them they are a file name like any other.
TEST(HelixgenCli, HelpAndVersion) {
    // All the runs in this test share the folder, so the emptiness check further down covers both
    // help runs and the version run at once.
    std::filesystem::path dir = scratch_folder();
    RunResult help = run_helixgen(dir, {"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    // Position 0 means that the usage line is the very first output, with nothing ahead of it.
    EXPECT_EQ(0u, help.out.find("Usage: helixgen [fasta_path [point_count [csv_path]]]\n"));
    EXPECT_EQ(std::string::npos, help.out.find("═")) << "no banner";
    // Only key fragments are required, so the help can be reworded freely as long as it still
    // names the defaults, the streams, the exit statuses and an example.
    const char* kMustName[] = {
        "- reads standard input", "ecoli_k12.fasta", "8000",    "spiral_output.csv", "standard output",
        "standard error",         "Exit status:",    "\n  0  ", "\n  1  ",           "Example:\n  helixgen "};
    for (const char* text : kMustName) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::string::npos, help.out.find(text));
    }
    RunResult short_help = run_helixgen(dir, {"-h"});
    EXPECT_EQ(0, short_help.status);
    EXPECT_EQ(help.out, short_help.out);

    RunResult version = run_helixgen(dir, {"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("", version.err);
    EXPECT_EQ("helixgen " HELIX_VERSION "\n", version.out);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing may be written";

    // Text that cannot be delivered is a failure.
    RunOptions to_full_device;
    // Writes to /dev/full fail for lack of space, so the program has to notice that its text did
    // not get out and exit with 1 instead of 0.
    to_full_device.output_file = "/dev/full";
    RunResult full = run_helixgen(dir, {"--help"}, to_full_device);
    EXPECT_EQ(1, full.status);
    EXPECT_EQ("Error: Cannot write to standard output\n", full.err);

    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Each row reaches the loader as a path that does not exist. "-H" stands alone, which shows
    // that the options are matched with their case.
    const Case kAsPaths[] = {
        {{"--help", "4"}, "Error: Cannot open FASTA file: --help\nFatal: Failed to load genome\n"},
        {{"--version", "4", "out.csv"},
         "Error: Cannot open FASTA file: --version\nFatal: Failed to load genome\n"},
        {{"-H"}, "Error: Cannot open FASTA file: -H\nFatal: Failed to load genome\n"},
    };
    for (const Case& c : kAsPaths) {
        SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.args.size() - 1) + " more");
        RunResult run = run_helixgen(dir, c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.err, run.err);
        // The output opens with an empty line and then the banner, so finding the text at 0 proves
        // that a normal run began before the load failed.
        EXPECT_EQ(0u, run.out.find("\n═══")) << "a run starts with the banner";
    }
    std::filesystem::remove_all(dir);
}
