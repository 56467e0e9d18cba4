/* The public header compiles as strict C99 and the exports link by their plain names; its
 * release macros are the project's version (HELIX_VERSION). */
#include <string.h>

#include "velkor.h"

#define TEXT(x) #x
#define NUMBER(x) TEXT(x)

int main(void) {
    FrameVertex strand1[1];
    FrameVertex strand2[1];
    if (strcmp(NUMBER(VELKOR_VERSION_MAJOR) "." NUMBER(VELKOR_VERSION_MINOR) "." NUMBER(VELKOR_VERSION_PATCH),
               HELIX_VERSION) != 0)
        return 1;
#if VELKOR_VERSION_MAJOR < 1 || VELKOR_VERSION_MINOR < 0 || VELKOR_VERSION_PATCH < 0
#error "the release macros are not numbers"
#endif
    if (get_genome_length() != 0 || get_points_per_frame() != 0 || get_max_cells() != 0)
        return 1;
    if (get_core_radius() != 0.0)
        return 1;
    if (get_frame_data(0, 0, strand1, strand2) != -1)
        return 1;
    cleanup_engine();
    return sizeof(FrameVertex) == 48 ? 0 : 1;
}
