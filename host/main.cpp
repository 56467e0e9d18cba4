// velkor_host: drives libvelkor as a visualiser would and writes the frames it draws to a CSV file.
//
//   velkor_host FASTA [FRAMES [START [STEP [OUT.csv]]]]
//   velkor_host --table [--json] FASTA...
//   velkor_host -h | --help | --version
//
// FASTA "-" is standard input, handed to init_engine as /dev/stdin. --table writes one row of the
// engine's figures per genome instead (genome_table.h).
// Exit status: 0 on success; 1 when the library cannot be loaded, init_engine fails, a frame is
// refused or the CSV file cannot be written, or with --table when a genome cannot be read; 2 for a
// bad command line (what is wrong, then the usage line).
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frames_csv.h"
#include "genome_table.h"
#include "getter_lines.h"
#include "same_file.h"
#include "usage.h"
#include "velkor_binding.h"

namespace {

struct HostOptions {
    const char* fasta_path;
    int32_t frames;  // -1: draw no frame and write no file
    int32_t start;
    int32_t step;
    bool has_step;  // without it each frame starts points_per_frame after the previous one
    const char* csv_path;
};

constexpr int kMostArguments = 5;

// A whole decimal argument within [minimum, INT32_MAX]; otherwise false, after a line that names
// the argument and says what is wrong with it.
bool parse_int32(const char* name, const char* text, int32_t minimum, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text, &end, 10);
    if (end == text || *end != '\0') {
        fprintf(stderr, "Error: %s '%s' is not a number\n", name, text);
        return false;
    }
    if (errno != 0 || parsed < minimum || parsed > INT32_MAX) {
        fprintf(stderr, "Error: %s '%s' is out of range (%d to %d)\n", name, text, static_cast<int>(minimum),
                static_cast<int>(INT32_MAX));
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

// The options of a run; false for a bad command line, after a line that says what is wrong
// (none when nothing was given: the usage line alone answers that).
bool parse_options(int argc, char** argv, HostOptions* options) {
    *options = HostOptions{nullptr, -1, 0, 0, false, "frames.csv"};
    if (argc < 2) {
        return false;
    }
    if (argc - 1 > kMostArguments) {
        fprintf(stderr, "Error: too many arguments (%d, at most %d)\n", argc - 1, kMostArguments);
        return false;
    }
    options->fasta_path = strcmp(argv[1], "-") == 0 ? "/dev/stdin" : argv[1];
    if (argc > 2 && !parse_int32("FRAMES", argv[2], 0, &options->frames)) {
        return false;
    }
    if (argc > 3 && !parse_int32("START", argv[3], INT32_MIN, &options->start)) {
        return false;
    }
    if (argc > 4) {
        if (!parse_int32("STEP", argv[4], INT32_MIN, &options->step)) {
            return false;
        }
        options->has_step = true;
    }
    if (argc > 5) {
        options->csv_path = argv[5];
    }
    return true;
}

void print_getters(const VelkorApi* api) {
    char lines[256];
    format_getter_lines(api, lines, sizeof lines);
    fputs(lines, stdout);
}

// The first frame that get_frame_data would refuse, or -1 when it takes all of them. Frame k
// starts at START + k * STEP, in 64 bits, and a start is taken from 0 to INT32_MAX - points + 1;
// the starts move one way, so only the first and the last frame can lie outside.
int64_t first_refused_frame(const HostOptions* options, int64_t step, int32_t points) {
    if (options->frames <= 0) {
        return -1;
    }
    const int64_t last_taken = static_cast<int64_t>(INT32_MAX) - points + 1;
    const int64_t first = options->start;
    if (first < 0 || first > last_taken) {
        return 0;
    }
    const int64_t last = first + (options->frames - 1) * step;
    if (last >= 0 && last <= last_taken) {
        return -1;
    }
    return step > 0 ? (last_taken - first) / step + 1 : first / -step + 1;
}

// Draws the requested frames of cell 0 into the CSV file; 0, or 1 after an "Error: " line. Every
// refusal is found before the file is touched, and a failed write keeps the earlier file.
int draw_frames(const VelkorApi* api, const HostOptions* options) {
    int32_t count = api->get_points_per_frame();
    int64_t step = options->has_step ? options->step : count;
    if (same_file(options->csv_path, options->fasta_path)) {
        fprintf(stderr, "Error: Output file is the input file: %s\n", options->csv_path);
        return 1;
    }
    int64_t refused = first_refused_frame(options, step, count);
    if (refused >= 0) {
        fprintf(stderr, "Error: Frame %d at start %lld refused\n", static_cast<int>(refused),
                static_cast<long long>(options->start + refused * step));
        return 1;
    }

    FrameVertex* strand1 = static_cast<FrameVertex*>(calloc(static_cast<size_t>(count), sizeof(FrameVertex)));
    FrameVertex* strand2 = static_cast<FrameVertex*>(calloc(static_cast<size_t>(count), sizeof(FrameVertex)));
    OutputFile csv;
    int status = 1;
    if (strand1 == nullptr || strand2 == nullptr) {
        fprintf(stderr, "Error: Out of memory\n");
    } else if (open_frames_csv(options->csv_path, &csv) == 0) {
        status = 0;
        for (int32_t frame = 0; frame < options->frames; ++frame) {
            int32_t start = static_cast<int32_t>(options->start + static_cast<int64_t>(frame) * step);
            int32_t written = api->get_frame_data(0, start, strand1, strand2);
            if (written < 0) {
                fprintf(stderr, "Error: Frame %d at start %d refused\n", frame, start);
                status = 1;
                break;
            }
            write_frame_rows(csv.file, frame, start, strand1, strand2, written);
        }
        if (status != 0) {
            discard_output_file(&csv);
        } else if (close_frames_csv(&csv, options->csv_path) != 0) {
            status = 1;
        }
    }
    if (status == 0) {
        printf("Wrote %d frames to %s\n", options->frames, options->csv_path);
    }
    free(strand1);
    free(strand2);
    return status;
}

// velkor_host --table [--json] FASTA...: the exit status.
int run_table(int argc, char** argv) {
    int first = 2;
    bool json = first < argc && strcmp(argv[first], "--json") == 0;
    first += json ? 1 : 0;
    first += first < argc && strcmp(argv[first], "--") == 0 ? 1 : 0;  // a FASTA file named --json follows
    if (first >= argc) {
        print_usage_line(kVelkorHostInfo, stderr);
        return 2;
    }
    VelkorApi api;
    if (bind_velkor(velkor_library_path(), &api) != 0) {
        return 1;
    }
    int status = write_genome_table(&api, argc - first, argv + first, json);
    release_velkor(&api);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (is_info_request(argc, argv)) {
        return print_program_info(kVelkorHostInfo, argv[1]);
    }
    if (argc >= 2 && strcmp(argv[1], "--table") == 0) {
        return run_table(argc, argv);
    }
    HostOptions options;
    if (!parse_options(argc, argv, &options)) {
        print_usage_line(kVelkorHostInfo, stderr);
        return 2;
    }

    VelkorApi api;
    if (bind_velkor(velkor_library_path(), &api) != 0) {
        return 1;
    }

    int status = 1;
    if (api.init_engine(options.fasta_path) == 0) {
        print_getters(&api);
        status = options.frames >= 0 ? draw_frames(&api, &options) : 0;
    }
    api.cleanup_engine();  // also releases what a failed init_engine left behind
    release_velkor(&api);
    return status;
}
