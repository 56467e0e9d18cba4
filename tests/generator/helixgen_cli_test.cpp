// The built program run end to end on tiny fixtures, compared with hand-checked golden files.
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "test_support.h"

using test_support::fresh_dir;
using test_support::read_file;
using test_support::write_file;

namespace {

const std::filesystem::path kGoldenDir = HELIX_GOLDEN_DIR;
const std::filesystem::path kFixtureDir = HELIX_FIXTURE_DIR;

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs helixgen in dir with the given arguments (simple words, no quoting needed).
RunResult run_helixgen(const std::filesystem::path &dir, const std::vector<std::string> &args) {
    std::string command = "cd '" + dir.string() + "' && '" HELIXGEN_PATH "'";
    for (const std::string &arg : args) {
        command += " '" + arg + "'";
    }
    command += " >stdout.txt 2>stderr.txt";
    int raw = std::system(command.c_str());
    RunResult run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "stdout.txt"),
            read_file(dir / "stderr.txt")};
    std::filesystem::remove(dir / "stdout.txt");
    std::filesystem::remove(dir / "stderr.txt");
    return run;
}

// The timing lines vary from run to run: only their shape is fixed, so a line of the right shape
// has its number replaced and any other shape stays and fails the golden comparison.
std::string mask_timing(const std::string &out) {
    static const std::regex kElapsed("Generation complete: [0-9]+\\.[0-9]{3} seconds\n");
    static const std::regex kRate("Processing rate: (-?nan|inf|[0-9]+) points/sec\n");
    std::string masked = std::regex_replace(out, kElapsed, "Generation complete: <T> seconds\n");
    return std::regex_replace(masked, kRate, "Processing rate: <R> points/sec\n");
}

struct CliCase {
    const char *golden;   // name of the golden files
    const char *fixture;  // copied into the run directory; null: none
    std::vector<std::string> args;
    int status;
    const char *csv;  // file the run must leave (compared with golden .csv); null: no CSV at all
};

}  // namespace

TEST(HelixgenCli, GoldenRuns) {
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
    const bool update = std::getenv("HELIX_UPDATE_GOLDEN") != nullptr;
    for (const CliCase &c : kCases) {
        std::ostringstream label;
        label << c.golden;
        for (const std::string &arg : c.args) {
            label << ' ' << arg;
        }
        SCOPED_TRACE(label.str());
        std::filesystem::path dir = fresh_dir();
        if (c.fixture != nullptr) {
            std::filesystem::copy_file(kFixtureDir / c.fixture, dir / c.fixture);
        }
        RunResult run = run_helixgen(dir, c.args);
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
        size_t files = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        if (c.csv != nullptr) {
            EXPECT_EQ(read_file(golden.string() + ".csv"), read_file(dir / c.csv));
        }
        EXPECT_EQ((c.fixture != nullptr ? 1u : 0u) + (c.csv != nullptr ? 1u : 0u), files)
            << "no other file may be written";
        std::filesystem::remove_all(dir);
    }
}

TEST(HelixgenCli, LambdaGenomeDefaultCount) {
    std::filesystem::path dir = fresh_dir();
    RunResult run = run_helixgen(dir, {HELIX_LAMBDA_FASTA});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("Length: 48502 bases\n"));
    EXPECT_NE(std::string::npos, run.out.find("Total points: 8000 (per strand)\n"));

    std::istringstream csv(read_file(dir / "spiral_output.csv"));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ("strand,index,x,y,z,phase,amplitude,dimension,base,geometry", line);
    size_t lines = 1;
    while (std::getline(csv, line)) {
        SCOPED_TRACE(line);
        size_t index = (lines - 1) / 2;
        std::string strand = (lines - 1) % 2 == 0 ? "1," : "2,";
        ++lines;
        ASSERT_EQ(0u, line.rfind(strand + std::to_string(index) + ",", 0));
        // ...,dimension,base,geometry: the name and index must be the base's own.
        size_t name_at = line.rfind(',');
        size_t base_at = line.rfind(',', name_at - 1);
        size_t dim_at = line.rfind(',', base_at - 1);
        char base = line[base_at + 1];
        std::string name = line.substr(name_at + 1);
        std::string dim = line.substr(dim_at + 1, base_at - dim_at - 1);
        const char *expected = base == 'A' ? "0 Point" : base == 'T' ? "1 Line"
                             : base == 'G' ? "2 Triangle" : base == 'C' ? "3 Tetrahedron" : "?";
        EXPECT_EQ(expected, dim + " " + name);
    }
    EXPECT_EQ(16001u, lines);
    std::filesystem::remove_all(dir);
}
