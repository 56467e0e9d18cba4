// Whatever file is at hand, run through helixgen and velkor_host end to end: binary data, NUL
// bytes, a directory, /dev/null, huge lines and headers, headers only, more letters than the
// engine keeps, a byte-order mark, compressed files, the input named as the output, CSV paths
// that cannot be written, a full disk and a signal in the middle of the write. Each run ends with
// a clear "Error: " line or the designed result, never with a crash, a hang, a leak or a file
// left open; the input is never changed, a CSV that is not written completely leaves the earlier
// one as it was, and no temporary file is left behind. The big inputs are made at test time.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.h"
#include "scratch.h"
#include "seeded_random.h"
#include "small_disk.h"
#include "timing_mask.h"
#include "writer_temporaries.h"

namespace {

constexpr uint64_t kEngineMaxBases = 16777215;
constexpr uint64_t kPointCount = 100;  // helixgen's point count in every run
const std::string kMark = "\xEF\xBB\xBF";

// What both loaders keep of a file: the chunks one read returns (up to and including a line end,
// at most 4095 bytes), a byte-order mark skipped at the very start; a chunk that begins a line
// with '>' is a header, and the other chunks of its line are dropped; the letters of every other
// chunk after the first header, up to the chunk's first NUL.
uint64_t letters_kept(const std::string& content) {
    uint64_t bases = 0;
    bool in_sequence = false, at_line_start = true, in_header = false;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = std::min(content.size(), at + 4095);
        const void* line_end = memchr(content.data() + at, '\n', end - at);
        if (line_end != nullptr) {
            end = static_cast<size_t>(static_cast<const char*>(line_end) - content.data()) + 1;
        }
        std::string_view chunk(content.data() + at, end - at);
        if (at == 0 && chunk.substr(0, 3) == kMark) {
            chunk.remove_prefix(3);
        }
        at = end;
        bool starts_line = at_line_start;
        at_line_start = line_end != nullptr;
        if (starts_line && !chunk.empty() && chunk[0] == '>') {
            in_sequence = true;
            in_header = line_end == nullptr;
        } else if (in_header) {
            in_header = line_end == nullptr;
        } else if (in_sequence) {
            for (char c : chunk) {
                if (c == '\0') {
                    break;
                }
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                    bases++;
                }
            }
        }
    }
    return bases;
}

std::string repeated(const std::string& unit, size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes) {
        text += unit;
    }
    text.append(unit, 0, bytes - text.size());
    return text;
}

std::string binary_bytes() {
    std::string bytes(256 * 1024, '\0');
    SeededRandom random{1};
    for (char& b : bytes) {
        b = static_cast<char>(random.next() >> 56);
    }
    return bytes;
}

std::string lines_of(uint64_t letters, size_t width) {
    std::string text;
    text.reserve(letters + letters / width + 1);
    const char kBases[] = "ACGT";
    for (uint64_t i = 0; i < letters; ++i) {
        text += kBases[i % 4];
        if ((i + 1) % width == 0) {
            text += '\n';
        }
    }
    return text;
}

const char kSmallFasta[] = ">small test\nACGTNACGTTAC\nacgtacgtac\n";

enum class Input { kFile, kDirectory, kDevNull };

const char kEarlierCsv[] = "an earlier, complete CSV file\n";

struct HostileCase {
    const char* name;
    Input input;
    std::function<std::string()> content;  // for a file
    const char* csv;                       // nullptr: the programs' own default name in the folder
    // helixgen: the name line, or nullptr when the genome must not load (then err is the whole of
    // standard error); the whole of standard error in any case.
    const char* genome_name;
    std::string helixgen_err;
    int helixgen_status;
    std::string host_err;  // "": the engine must load the genome
    int host_status;
    std::string plain_twin;        // both programs must answer it exactly as they answer this input
    int64_t bases = -1;            // the bases both load (the engine at most its cap); -1: as letters_kept
    uint64_t count = kPointCount;  // helixgen's point count
    int frames = 2;                // velkor_host's frame count
    bool earlier = false;  // the CSV path holds kEarlierCsv before each run, and keeps it unless written
    std::function<bool(const std::string& dir)> prepare = nullptr;  // before the runs; false: cannot run here
    std::function<void(const std::string& dir)> finish = nullptr;   // after them
    uint64_t file_size_limit = 0;                                   // as on a full disk
    int signal_number = 0;  // sent once the CSV's temporary file has a byte; the run must end by it
};

std::string lambda_fasta() {
    return read_file(HELIX_LAMBDA_FASTA);
}

std::string compressed(const char* magic, size_t length) {
    return std::string(magic, length) + binary_bytes();
}

std::vector<HostileCase> hostile_cases() {
    const std::string none = "Error: No sequence data in ";
    auto gzip_like = [](const char* format, const char* magic, size_t length) {
        HostileCase c{format,
                      Input::kFile,
                      [=] { return compressed(magic, length); },
                      nullptr,
                      nullptr,
                      std::string("Error: FASTA file is compressed (") + format +
                          "), decompress it first: input.fasta\nFatal: Failed to load genome\n",
                      1,
                      std::string("Error: input.fasta is compressed (") + format + "), decompress it first\n",
                      1,
                      ""};
        return c;
    };
    std::vector<HostileCase> cases = {
        {"a binary file", Input::kFile, binary_bytes, nullptr, nullptr, "", 0, "", 0, ""},
        {"a file of NUL bytes", Input::kFile, [] { return std::string(1 << 20, '\0'); }, nullptr, "Unknown",
         "", 0, none + "input.fasta\n", 1, ""},
        {"a header and NUL bytes", Input::kFile, [] { return ">nul\n" + std::string(1 << 20, '\0'); },
         nullptr, "nul", "", 0, none + "input.fasta\n", 1, ""},
        {"a directory", Input::kDirectory, nullptr, nullptr, nullptr,
         "Error: Cannot read FASTA file: input.fasta\nFatal: Failed to load genome\n", 1,
         "Error: Cannot read input.fasta\n", 1, ""},
        {"/dev/null", Input::kDevNull, nullptr, nullptr, "Unknown", "", 0, none + "/dev/null\n", 1, ""},
        {"a 64 MiB sequence line without a line end", Input::kFile,
         [] { return ">long line\n" + repeated("ACGT", 64 << 20); }, nullptr, "long line", "", 0, "", 0, ""},
        {"a 64 MiB header line without a line end", Input::kFile,
         [] { return ">" + repeated("GATTACA", 64 << 20); }, nullptr, nullptr, "", 0, none + "input.fasta\n",
         1, "", 0},
        {"a header of 5,000 characters", Input::kFile,
         [] { return ">" + repeated("GATTACA", 4999) + "\nACGT\n"; }, nullptr, nullptr, "", 0, "", 0, "", 4},
        {"a header of 1,000,000 characters", Input::kFile,
         [] { return ">" + repeated("HEADER ", 999999) + "\r\nACGT\n"; }, nullptr, nullptr, "", 0, "", 0, "",
         4},
        {"a '>' at column 4,096 of a sequence line", Input::kFile,
         [] { return ">h\n" + std::string(4095, 'A') + ">" + std::string(4095, 'C') + "\nGT\n"; }, nullptr,
         "h", "", 0, "", 0, "", 8192},
        {"nothing but '>' lines", Input::kFile, [] { return repeated(">\n", 200000); }, nullptr, "", "", 0,
         none + "input.fasta\n", 1, ""},
        {"17 million letters", Input::kFile, [] { return ">seventeen million\n" + lines_of(17000000, 80); },
         nullptr, "seventeen million", "", 0, "", 0, ""},
        {"a byte-order mark before the first header", Input::kFile, [] { return kMark + kSmallFasta; },
         nullptr, "small test", "", 0, "", 0, kSmallFasta},
        gzip_like("gzip", "\x1F\x8B\x08\x00", 4),
        gzip_like("bzip2", "BZh91AY&SY", 10),
        gzip_like("xz",
                  "\xFD"
                  "7zXZ\0\0\x04",
                  8),
        gzip_like("zstd", "\x28\xB5\x2F\xFD\x24", 5),
        {"a point count of 1,000,000,000 on lambda", Input::kFile, lambda_fasta, nullptr, nullptr, "", 0, "",
         0, "", 48502, 1000000000},
        {"the input named as the CSV", Input::kFile, [] { return std::string(kSmallFasta); }, "input.fasta",
         "small test", "Error: Output file is the input file: input.fasta\n", 0,
         "Error: Output file is the input file: input.fasta\n", 1, ""},
        {"the input named as the CSV through a symbolic link", Input::kFile,
         [] { return std::string(kSmallFasta); }, "link.fasta", "small test",
         "Error: Output file is the input file: link.fasta\n", 0,
         "Error: Output file is the input file: link.fasta\n", 1, "", -1, kPointCount, 2, false,
         [](const std::string& dir) { return symlink("input.fasta", (dir + "/link.fasta").c_str()) == 0; }},
        {"a CSV path that is a directory", Input::kFile, [] { return std::string(kSmallFasta); }, "csvdir",
         "small test", "Error: Cannot create output file: csvdir\n", 0, "Error: Cannot create csvdir\n", 1,
         "", -1, kPointCount, 2, false,
         [](const std::string& dir) { return mkdir((dir + "/csvdir").c_str(), 0755) == 0; }},
        {"a CSV path on a full device", Input::kFile, [] { return std::string(kSmallFasta); }, "/dev/full",
         "small test", "Error: Failed to write output file: /dev/full\n", 0,
         "Error: Cannot write /dev/full\n", 1, ""},
        {"a full disk", Input::kFile, lambda_fasta, "disk/out.csv", nullptr,
         "Error: Failed to write output file: disk/out.csv\n", 0, "Error: Cannot write disk/out.csv\n", 1, "",
         48502, 48502, 100, true, [](const std::string& dir) { return mount_small_disk(dir); },
         unmount_small_disk},
        {"a file size limit below the CSV's size", Input::kFile, lambda_fasta, nullptr, nullptr,
         "Error: Failed to write output file: out.csv\n", 0, "Error: Cannot write frames.csv\n", 1, "", 48502,
         48502, 100, true, nullptr, nullptr, 256 << 10},
    };
    for (int signal_number : {SIGTERM, SIGINT}) {
        HostileCase c{signal_number == SIGTERM ? "SIGTERM in the middle of a large write"
                                               : "SIGINT in the middle of a large write",
                      Input::kFile,
                      [] { return ">big\n" + lines_of(1000998, 80); },
                      nullptr,
                      "big",
                      "",
                      0,
                      "",
                      0,
                      ""};
        c.count = 1000998;  // about 180 MB of CSV
        c.frames = 1000;    // 599 points per frame: about 180 MB as well
        c.earlier = true;
        c.signal_number = signal_number;
        cases.push_back(c);
    }
    return cases;
}

size_t count_lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The value printed after "label" up to the line end, or "" when there is no such line.
std::string value_after(const std::string& out, const std::string& label) {
    size_t at = out.find(label);
    if (at == std::string::npos) {
        return "";
    }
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
    std::vector<std::string> helixgen_temporaries, host_temporaries;
};

Answers run_both(const std::string& dir, const std::string& input, const HostileCase& c) {
    RunOptions options;
    options.seam = c.signal_number == 0;  // a signalled run never returns from main to report
    options.file_size_limit = c.file_size_limit;
    options.signal_number = c.signal_number;
    options.signal_when = [dir](int pid) { return !temporary_being_written(pid, dir, 1).path.empty(); };
    std::string helixgen_csv = c.csv != nullptr ? c.csv : "out.csv";
    std::string host_csv = c.csv != nullptr ? c.csv : "frames.csv";
    bool read_back = c.csv == nullptr || c.earlier;
    Answers a;
    if (c.earlier) {
        write_file(dir + "/" + helixgen_csv, kEarlierCsv);
    }
    a.helixgen = run_program(HELIXGEN_PATH, {input, std::to_string(c.count), helixgen_csv}, dir, options);
    a.helixgen_temporaries = temporaries_in(dir);
    if (read_back) {
        a.helixgen_csv = read_file(dir + "/" + helixgen_csv);
    }
    if (c.earlier) {
        write_file(dir + "/" + host_csv, kEarlierCsv);
    }
    a.host =
        run_program(VELKOR_HOST_PATH, {input, std::to_string(c.frames), "0", "1", host_csv}, dir, options);
    a.host_temporaries = temporaries_in(dir);
    if (read_back) {
        a.host_csv = read_file(dir + "/" + host_csv);
    }
    if (read_back) {
        std::filesystem::remove(dir + "/" + helixgen_csv);
        std::filesystem::remove(dir + "/" + host_csv);
    }
    return a;
}

TEST(HostileInput, BothProgramsAnswerEveryInput) {
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = scratch_folder("run");
        std::string input = c.input == Input::kDevNull ? "/dev/null" : "input.fasta";
        uint64_t letters = 0;
        std::string content;
        if (c.input == Input::kDirectory) {
            mkdir((dir + "/input.fasta").c_str(), 0755);
        } else if (c.input == Input::kFile) {
            content = c.content();
            letters = c.bases >= 0 ? static_cast<uint64_t>(c.bases) : letters_kept(content);
            EXPECT_EQ(letters, letters_kept(content)) << "the model of the loaders disagrees with the row";
            write_file(dir + "/input.fasta", content);
        }
        if (c.prepare && !c.prepare(dir)) {
            printf("[ skipped  ] %s: this process cannot set it up\n", c.name);
            std::filesystem::remove_all(dir);
            continue;
        }
        Answers a = run_both(dir, input, c);
        if (c.finish) {
            c.finish(dir);
        }
        if (c.input == Input::kFile) {
            EXPECT_TRUE(content == read_file(dir + "/input.fasta")) << "the input was changed";
        }
        EXPECT_EQ(std::vector<std::string>{}, a.helixgen_temporaries) << "helixgen left a temporary file";
        EXPECT_EQ(std::vector<std::string>{}, a.host_temporaries) << "velkor_host left a temporary file";

        if (c.signal_number != 0) {
            for (const ProgramRun* run : {&a.helixgen, &a.host}) {
                EXPECT_TRUE(run->signalled) << "the write ended before the signal could be sent";
                EXPECT_EQ(c.signal_number, run->signal) << describe(*run);
            }
            EXPECT_TRUE(kEarlierCsv == a.helixgen_csv) << "helixgen's earlier CSV was not kept";
            EXPECT_TRUE(kEarlierCsv == a.host_csv) << "velkor_host's earlier CSV was not kept";
            std::filesystem::remove_all(dir);
            continue;
        }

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
                EXPECT_NE(std::string::npos, a.helixgen.out.find("PROCESSING COMPLETE"))
                    << "the run did not finish";
                bool exported = a.helixgen.out.find("Exported spiral to: ") != std::string::npos;
                EXPECT_EQ(c.helixgen_err.empty(), exported);
                if (c.earlier && !exported) {
                    EXPECT_TRUE(kEarlierCsv == a.helixgen_csv) << "the earlier CSV was not kept";
                } else if (c.csv == nullptr) {
                    EXPECT_EQ(1 + 2 * std::min(c.count, letters), count_lines(a.helixgen_csv));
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
            EXPECT_EQ(c.host_err.empty() || c.csv != nullptr || c.earlier, loads);
            if (loads) {
                EXPECT_EQ(std::to_string(std::min(letters, kEngineMaxBases)),
                          value_after(a.host.out, "genome_length: "));
                bool wrote =
                    a.host.out.find("Wrote " + std::to_string(c.frames) + " frames to ") != std::string::npos;
                EXPECT_EQ(c.host_err.empty(), wrote);
                size_t points = std::stoul("0" + value_after(a.host.out, "points_per_frame: "));
                if (c.earlier && !wrote) {
                    EXPECT_TRUE(kEarlierCsv == a.host_csv) << "the earlier CSV was not kept";
                } else if (c.csv == nullptr) {
                    EXPECT_EQ(1 + 2 * static_cast<size_t>(c.frames) * points, count_lines(a.host_csv));
                }
            }
        }
        if (!c.plain_twin.empty()) {
            SCOPED_TRACE("compared with the same file without it");
            write_file(dir + "/input.fasta", c.plain_twin);
            Answers twin = run_both(dir, input, c);
            EXPECT_EQ(mask_timing(twin.helixgen.out), mask_timing(a.helixgen.out));
            EXPECT_EQ(twin.helixgen_csv, a.helixgen_csv);
            EXPECT_EQ(twin.host.out, a.host.out);
            EXPECT_EQ(twin.host_csv, a.host_csv);
        }
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
