// Whatever file is at hand, run through helixgen and velkor_host end to end: binary data, NUL
// bytes, a directory, /dev/null, huge lines, headers only, more letters than the engine keeps, a
// byte-order mark, and CSV paths that cannot be written. Each run ends with a clear "Error: "
// line or the designed result, never with a crash, a hang, a leak or a file left open. The big
// inputs are made at test time.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.h"

namespace {

constexpr uint64_t kEngineMaxBases = 16777215;
constexpr uint64_t kPointCount = 100;  // helixgen's point count in every run
const std::string kMark = "\xEF\xBB\xBF";

// What both loaders keep of a file: the chunks one read returns (up to and including a line end,
// at most 4095 bytes), a byte-order mark skipped at the very start, and the letters of every chunk
// after the first header chunk, up to the chunk's first NUL.
uint64_t letters_kept(const std::string& content) {
    uint64_t bases = 0;
    bool in_sequence = false;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = std::min(content.size(), at + 4095);
        const void* line_end = memchr(content.data() + at, '\n', end - at);
        if (line_end != nullptr) end = static_cast<size_t>(static_cast<const char*>(line_end) - content.data()) + 1;
        std::string_view chunk(content.data() + at, end - at);
        if (at == 0 && chunk.substr(0, 3) == kMark) chunk.remove_prefix(3);
        at = end;
        if (!chunk.empty() && chunk[0] == '>') {
            in_sequence = true;
        } else if (in_sequence) {
            for (char c : chunk) {
                if (c == '\0') break;
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) bases++;
            }
        }
    }
    return bases;
}

std::string repeated(const std::string& unit, size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes) text += unit;
    text.append(unit, 0, bytes - text.size());
    return text;
}

std::string binary_bytes() {
    std::string bytes(256 * 1024, '\0');
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& b : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        b = static_cast<char>(state >> 56);
    }
    return bytes;
}

std::string lines_of(uint64_t letters, size_t width) {
    std::string text;
    text.reserve(letters + letters / width + 1);
    const char kBases[] = "ACGT";
    for (uint64_t i = 0; i < letters; i++) {
        text += kBases[i % 4];
        if ((i + 1) % width == 0) text += '\n';
    }
    return text;
}

const char kSmallFasta[] = ">small test\nACGTNACGTTAC\nacgtacgtac\n";

enum class Input { kFile, kDirectory, kDevNull };

struct HostileCase {
    const char* name;
    Input input;
    std::function<std::string()> content;  // for a file
    const char* csv;                        // nullptr: the programs' own default name in the folder
    // helixgen: the name line, or nullptr when the genome must not load (then err is the whole of
    // standard error); the whole of standard error in any case.
    const char* genome_name;
    std::string helixgen_err;
    int helixgen_status;
    std::string host_err;  // "": the engine must load the genome
    int host_status;
    std::string plain_twin;  // both programs must answer it exactly as they answer this input
};

std::vector<HostileCase> hostile_cases() {
    const std::string none = "Error: No sequence data in ";
    return {
        {"a binary file", Input::kFile, binary_bytes, nullptr, nullptr, "", 0, "", 0, ""},
        {"a file of NUL bytes", Input::kFile, [] { return std::string(1 << 20, '\0'); }, nullptr, "Unknown", "", 0,
         none + "input.fasta\n", 1, ""},
        {"a header and NUL bytes", Input::kFile, [] { return ">nul\n" + std::string(1 << 20, '\0'); }, nullptr, "nul", "", 0,
         none + "input.fasta\n", 1, ""},
        {"a directory", Input::kDirectory, nullptr, nullptr, nullptr,
         "Error: Cannot read FASTA file: input.fasta\nFatal: Failed to load genome\n", 1, "Error: Cannot read input.fasta\n", 1, ""},
        {"/dev/null", Input::kDevNull, nullptr, nullptr, "Unknown", "", 0, none + "/dev/null\n", 1, ""},
        {"a 64 MiB sequence line without a line end", Input::kFile,
         [] { return ">long line\n" + repeated("ACGT", 64 << 20); }, nullptr, "long line", "", 0, "", 0, ""},
        {"a 64 MiB header line without a line end", Input::kFile,
         [] { return ">" + repeated("GATTACA", 64 << 20); }, nullptr, nullptr, "", 0, "", 0, ""},
        {"nothing but '>' lines", Input::kFile, [] { return repeated(">\n", 200000); }, nullptr, "", "", 0,
         none + "input.fasta\n", 1, ""},
        {"17 million letters", Input::kFile, [] { return ">seventeen million\n" + lines_of(17000000, 80); }, nullptr,
         "seventeen million", "", 0, "", 0, ""},
        {"a byte-order mark before the first header", Input::kFile, [] { return kMark + kSmallFasta; }, nullptr,
         "small test", "", 0, "", 0, kSmallFasta},
        {"a CSV path that is a directory", Input::kFile, [] { return std::string(kSmallFasta); }, "csvdir", "small test",
         "Error: Cannot create output file: csvdir\n", 0, "Error: Cannot create csvdir\n", 1, ""},
        {"a CSV path on a full device", Input::kFile, [] { return std::string(kSmallFasta); }, "/dev/full", "small test",
         "Error: Failed to write output file: /dev/full\n", 0, "Error: Cannot write /dev/full\n", 1, ""},
    };
}

size_t count_lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The value printed after "label" up to the line end, or "" when there is no such line.
std::string value_after(const std::string& out, const std::string& label) {
    size_t at = out.find(label);
    if (at == std::string::npos) return "";
    at += label.size();
    return out.substr(at, out.find('\n', at) - at);
}

void expect_clean(const ProgramRun& run) {
    ASSERT_TRUE(run.exited) << describe(run);
    EXPECT_TRUE(run.report.present) << "main did not return";
    EXPECT_EQ(0, run.report.live_program_blocks) << "a block of the program's own was not released";
    EXPECT_EQ(0, run.report.open_files) << "a file was left open";
}

struct Answers {
    ProgramRun helixgen, host;
    std::string helixgen_csv, host_csv;
};

Answers run_both(const std::string& dir, const std::string& input, const char* csv) {
    RunOptions options;
    options.seam = true;
    std::string helixgen_csv = csv != nullptr ? csv : "out.csv";
    std::string host_csv = csv != nullptr ? csv : "frames.csv";
    Answers a;
    a.helixgen = run_program(HELIXGEN_PATH, {input, std::to_string(kPointCount), helixgen_csv}, dir, options);
    if (csv == nullptr) a.helixgen_csv = read_file(dir + "/" + helixgen_csv);
    a.host = run_program(VELKOR_HOST_PATH, {input, "2", "0", "1", host_csv}, dir, options);
    if (csv == nullptr) a.host_csv = read_file(dir + "/" + host_csv);
    std::filesystem::remove(dir + "/out.csv");
    std::filesystem::remove(dir + "/frames.csv");
    return a;
}

std::string without_timing(const std::string& out) {
    std::istringstream lines(out);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind("Generation complete: ", 0) != 0 && line.rfind("Processing rate: ", 0) != 0) kept += line + "\n";
    return kept;
}

TEST(HostileInput, BothProgramsAnswerEveryInput) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_folder("run");
        std::string input = c.input == Input::kDevNull ? "/dev/null" : "input.fasta";
        uint64_t letters = 0;
        std::string content;
        if (c.input == Input::kDirectory) {
            mkdir((dir + "/input.fasta").c_str(), 0755);
        } else if (c.input == Input::kFile) {
            content = c.content();
            letters = letters_kept(content);
            write_file(dir + "/input.fasta", content);
        }
        if (c.csv != nullptr && std::string(c.csv) == "csvdir") mkdir((dir + "/csvdir").c_str(), 0755);
        Answers a = run_both(dir, input, c.csv);

        // helixgen
        {
            SCOPED_TRACE("helixgen");
            ASSERT_NO_FATAL_FAILURE(expect_clean(a.helixgen));
            EXPECT_EQ(c.helixgen_status, a.helixgen.exit_status);
            EXPECT_EQ(c.helixgen_err, a.helixgen.err);
            bool loads = c.helixgen_status == 0;
            if (loads) {
                EXPECT_EQ(std::to_string(letters) + " bases", value_after(a.helixgen.out, "\nLength: "));
                if (c.genome_name != nullptr) {
                    EXPECT_EQ(c.genome_name, value_after(a.helixgen.out, "Loaded genome: "));
                }
                EXPECT_NE(std::string::npos, a.helixgen.out.find("PROCESSING COMPLETE")) << "the run did not finish";
                bool exported = a.helixgen.out.find("Exported spiral to: ") != std::string::npos;
                EXPECT_EQ(c.helixgen_err.empty(), exported);
                if (c.csv == nullptr) {
                    EXPECT_EQ(1 + 2 * std::min(kPointCount, letters), count_lines(a.helixgen_csv));
                }
            } else {
                EXPECT_EQ(std::string::npos, a.helixgen.out.find("Loaded genome: "));
            }
        }
        // velkor_host
        {
            SCOPED_TRACE("velkor_host");
            ASSERT_NO_FATAL_FAILURE(expect_clean(a.host));
            EXPECT_EQ(c.host_status, a.host.exit_status);
            EXPECT_EQ(c.host_err, a.host.err);
            bool loads = a.host.out.find("genome_length: ") != std::string::npos;
            EXPECT_EQ(c.host_err.empty() || c.csv != nullptr, loads);
            if (loads) {
                EXPECT_EQ(std::to_string(std::min(letters, kEngineMaxBases)), value_after(a.host.out, "genome_length: "));
                EXPECT_EQ(c.host_err.empty(), a.host.out.find("Wrote 2 frames to ") != std::string::npos);
                size_t points = std::stoul("0" + value_after(a.host.out, "points_per_frame: "));
                if (c.csv == nullptr) {
                    EXPECT_EQ(1 + 2 * 2 * points, count_lines(a.host_csv));
                }
            }
        }
        if (!c.plain_twin.empty()) {
            SCOPED_TRACE("compared with the same file without it");
            write_file(dir + "/input.fasta", c.plain_twin);
            Answers twin = run_both(dir, input, c.csv);
            EXPECT_EQ(without_timing(twin.helixgen.out), without_timing(a.helixgen.out));
            EXPECT_EQ(twin.helixgen_csv, a.helixgen_csv);
            EXPECT_EQ(twin.host.out, a.host.out);
            EXPECT_EQ(twin.host_csv, a.host_csv);
        }
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
