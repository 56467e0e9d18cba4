/* The engine from C: load a genome, draw its first frame, print its first vertex, clean up.

       cc -o engine examples/engine.c $(pkg-config --cflags --libs velkor)
       ./engine data/lambda_phage.fasta

   Exit status 0, or 1 when the genome cannot be loaded or the frame cannot be drawn. */
#include <stdio.h>
#include <stdlib.h>

#include "velkor.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FASTA\n", argv[0]);
        return 1;
    }
    if (init_engine(argv[1]) != 0) { /* prints the engine's report, or its error line */
        cleanup_engine();            /* releases what a failed init leaves behind */
        return 1;
    }
    int32_t n = get_points_per_frame();
    FrameVertex* strand1 = calloc((size_t)n, sizeof *strand1);
    FrameVertex* strand2 = calloc((size_t)n, sizeof *strand2);
    int status = strand1 && strand2 && get_frame_data(0, 0, strand1, strand2) == n ? 0 : 1;
    if (status == 0) {
        printf("vertex 0: %c at %g %g %g\n", strand1[0].base, strand1[0].x, strand1[0].y, strand1[0].z);
    }
    free(strand1);
    free(strand2);
    cleanup_engine();
    return status;
}
