#include <stdlib.h>
#include "velkor.h"

int main(int argc, char** argv) {
    /* 1. once; prints its report */
    if (argc < 2 || init_engine(argv[1]) != 0) {
        return 1;
    }
    /* 2. read the getters, 3. then allocate two arrays of that many records */
    int32_t n = get_points_per_frame();
    FrameVertex* strand1 = (FrameVertex*)calloc((size_t)n, sizeof *strand1);
    FrameVertex* strand2 = (FrameVertex*)calloc((size_t)n, sizeof *strand2);
    int status = strand1 && strand2 ? 0 : 1;
    /* 4. draw frames as often as you like */
    for (int32_t start = 0; status == 0 && start < get_genome_length(); start += n) {
        if (get_frame_data(0, start, strand1, strand2) != n) {
            status = 1;
        }
    }
    free(strand1);
    free(strand2);
    /* 5. at the end; init_engine may follow */
    cleanup_engine();
    return status;
}
