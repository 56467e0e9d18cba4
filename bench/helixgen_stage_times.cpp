// helixgen_stage_times: where helixgen's time goes, stage by stage, in one process.
//
//   helixgen_stage_times FASTA POINTS OUT.csv
//
// Times the load, the generation (the strand arrays' allocation and page faults included), the
// statistics, the CSV export to /dev/null (formatting: the lines are made, writing them costs
// nothing; the fastest of three) and the CSV export to OUT.csv (formatting and writing); writing
// is the difference of the last two. Prints one line per stage in milliseconds.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "csv_export.h"
#include "fasta_reader.h"
#include "phi_math.h"
#include "spiral_state.h"
#include "statistics.h"
#include "strands.h"

namespace {

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("Usage: helixgen_stage_times FASTA POINTS OUT.csv\n", stderr);
        return 2;
    }
    // The stages print their own lines; only this program's figures go to standard error.
    fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);

    init_fibonacci_cache();
    double t0 = now_ms();
    Genome* genome = load_genome(argv[1]);
    if (genome == nullptr) {
        return 1;
    }
    double t1 = now_ms();
    size_t n = strtoull(argv[2], nullptr, 10);
    SpiralState* state = create_spiral_state(n);
    if (state == nullptr) {
        return 1;
    }
    generate_strands(state, genome, n);
    double t2 = now_ms();
    print_statistics(state);
    double t3 = now_ms();
    // The fastest of three, so that a pause of the machine does not count as formatting.
    double formatting = 0.0;
    for (int k = 0; k < 3; ++k) {
        double start = now_ms();
        export_csv(state, "/dev/null");
        double took = now_ms() - start;
        formatting = k == 0 || took < formatting ? took : formatting;
    }
    double t4 = now_ms();
    export_csv(state, argv[3]);
    double t5 = now_ms();
    free_spiral_state(state);
    free_genome(genome);
    fflush(stdout);
    fprintf(stderr,
            "load %.1f ms\ngeneration %.1f ms\nstatistics %.1f ms\nformatting %.1f ms\n"
            "writing %.1f ms\nexport %.1f ms\n",
            t1 - t0, t2 - t1, t3 - t2, formatting, (t5 - t4) - formatting, t5 - t4);
    return 0;
}
