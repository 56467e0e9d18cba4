/* The public header compiles as strict C99 and the exports link by their plain names. */
#include "velkor.h"

int main(void) {
    FrameVertex strand1[1];
    FrameVertex strand2[1];
    if (get_genome_length() != 0 || get_points_per_frame() != 0 || get_max_cells() != 0) return 1;
    if (get_core_radius() != 0.0) return 1;
    if (get_frame_data(0, 0, strand1, strand2) != -1) return 1;
    cleanup_engine();
    return sizeof(FrameVertex) == 48 ? 0 : 1;
}
