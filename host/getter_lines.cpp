/*
 * Formats the engine's four getters into a caller's buffer.
 */
#include "getter_lines.h"

#include <stdio.h>

size_t format_getter_lines(const VelkorApi* api, char* text, size_t size) {
    int n = snprintf(
        text, size, "genome_length: %d\npoints_per_frame: %d\nmax_cells: %d\ncore_radius: %.17g\n",
        api->get_genome_length(), api->get_points_per_frame(), api->get_max_cells(), api->get_core_radius());
    // snprintf returns the untruncated length, so cut text counts as size - 1.
    return n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
