// helixgen [fasta_path [point_count [csv_path]]]: genome to phi-spiral, report and CSV.
// helixgen -h | --help | --version: the usage text or the version, and nothing else.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "console_report.h"
#include "csv_export.h"
#include "fasta_reader.h"
#include "phi_math.h"
#include "same_file.h"
#include "spiral_state.h"
#include "statistics.h"
#include "strands.h"
#include "usage.h"

namespace {

constexpr const char kDefaultFasta[] = "ecoli_k12.fasta";
constexpr const char kDefaultCsv[] = "spiral_output.csv";
constexpr size_t kDefaultPointCount = 8000;

// As atoi does: strtol, then truncation to 32 bits; the signed result is widened and taken
// as unsigned, so "-5" becomes a count near 2^64.
size_t parse_point_count(const char* text) {
    long value = strtol(text, nullptr, 10);
    int32_t truncated = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
    return static_cast<size_t>(static_cast<int64_t>(truncated));
}

// Milliseconds from a monotonic clock.
int64_t clock_milliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (is_info_request(argc, argv)) {
        return print_program_info(kHelixgenInfo, argv[1]);
    }
    print_banner();
    init_fibonacci_cache();

    const char* fasta_path = argc > 1 ? argv[1] : kDefaultFasta;
    // The input's file, taken before loading: the loader closes standard input once it has read "-".
    struct stat input_file;
    bool input_known = (strcmp(fasta_path, "-") == 0 ? fstat(STDIN_FILENO, &input_file)
                                                     : stat(fasta_path, &input_file)) == 0;
    Genome* genome = load_genome(fasta_path);
    if (genome == nullptr) {
        fprintf(stderr, "Fatal: Failed to load genome\n");
        return 1;
    }

    size_t point_count = argc > 2 ? parse_point_count(argv[2]) : kDefaultPointCount;
    SpiralState* state = create_spiral_state(needed_capacity(point_count, genome->length));
    if (state == nullptr) {
        fprintf(stderr, "Fatal: Failed to initialize spiral state\n");
        free_genome(genome);
        return 1;
    }

    printf("\nGenerating φ-spiral with unified D_n operator...\n");
    int64_t t0 = clock_milliseconds();
    generate_strands(state, genome, point_count);
    int64_t t1 = clock_milliseconds();
    double elapsed = static_cast<double>(t1 - t0) / 1000.0;
    printf("Generation complete: %.3f seconds\n", elapsed);
    printf("Processing rate: %.0f points/sec\n", static_cast<double>(state->count) / elapsed);

    print_statistics(state);
    const char* csv_path = argc > 3 ? argv[3] : kDefaultCsv;
    if (input_known && names_file(csv_path, input_file)) {
        fprintf(stderr, "Error: Output file is the input file: %s\n", csv_path);  // the genome stays
    } else {
        export_csv(state, csv_path);
    }
    print_examples(state);
    printf("\n");

    free_spiral_state(state);
    free_genome(genome);
    print_closing_box();
    return 0;
}
