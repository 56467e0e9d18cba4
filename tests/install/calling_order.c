#include <stdlib.h>
#include "velkor.h"

int main(int argc, char** argv) {
    if (argc < 2 || init_engine(argv[1]) != 0) return 1;      /* 1. once; prints its report */
    int32_t n = get_points_per_frame();                       /* 2. read the getters */
    FrameVertex* strand1 = (FrameVertex*)calloc((size_t)n, sizeof *strand1); /* 3. two arrays */
    FrameVertex* strand2 = (FrameVertex*)calloc((size_t)n, sizeof *strand2);
    int status = strand1 && strand2 ? 0 : 1;
    for (int32_t start = 0; status == 0 && start < get_genome_length(); start += n)
        if (get_frame_data(0, start, strand1, strand2) != n) status = 1; /* 4. as often as you like */
    free(strand1);
    free(strand2);
    cleanup_engine();                                         /* 5. at the end; init_engine may follow */
    return status;
}
