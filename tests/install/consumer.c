/* A program that uses an installed libvelkor as any C program would: it includes velkor.h, links
 * -lvelkor and goes through the calling order once.
 *
 *   consumer FASTA LENGTH
 *
 * Exit status 0 when every call answers as documented for a genome of LENGTH bases, else 1 after
 * a line on standard error naming the first surprise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velkor.h"

static int fail(const char* what) {
    fprintf(stderr, "consumer: %s\n", what);
    cleanup_engine();
    return 1;
}

int main(int argc, char** argv) {
    FrameVertex* strand1;
    FrameVertex* strand2;
    FrameVertex untouched;
    int32_t count;
    int32_t j;

    if (argc != 3) {
        fputs("Usage: consumer FASTA LENGTH\n", stderr);
        return 2;
    }
    if (get_genome_length() != 0 || get_points_per_frame() != 0 ||
        get_frame_data(0, 0, &untouched, &untouched) != -1)
        return fail("a fresh engine is not empty");
    if (init_engine("no/such/genome.fasta") != -1)
        return fail("init_engine accepted a missing file");
    if (init_engine(argv[1]) != 0)
        return fail("init_engine refused the genome");
    if (get_genome_length() != atoi(argv[2]))
        return fail("get_genome_length is not the genome's length");
    count = get_points_per_frame();
    if (count < 100 || count > 599)
        return fail("get_points_per_frame is out of 100 to 599");
    if (get_max_cells() < 20 || get_max_cells() > 220)
        return fail("get_max_cells is out of 20 to 220");
    if (!(get_core_radius() > 0.0))
        return fail("get_core_radius is not positive");

    strand1 = calloc((size_t)count, sizeof(FrameVertex));
    strand2 = calloc((size_t)count, sizeof(FrameVertex));
    if (strand1 == NULL || strand2 == NULL)
        return fail("out of memory");
    if (get_frame_data(0, 0, strand1, strand2) != count)
        return fail("get_frame_data(0, 0) did not fill a frame");
    for (j = 0; j < count; ++j) {
        if (strand1[j].dimension < 1 || strand1[j].dimension > 8)
            return fail("a dimension is out of 1 to 8");
        if (strand1[j].base == '\0')
            return fail("a vertex has no base");
        /* From z on, strand 2 repeats strand 1 byte for byte. */
        if (memcmp((const char*)&strand1[j] + 8, (const char*)&strand2[j] + 8, 40) != 0)
            return fail("strand 2 differs from strand 1 past x and y");
    }
    memset(&untouched, 0x5a, sizeof untouched);
    strand1[0] = untouched;
    if (get_frame_data(1, 0, strand1, strand2) != -1)
        return fail("get_frame_data served cell 1");
    if (get_frame_data(0, -1, strand1, strand2) != -1)
        return fail("get_frame_data served start -1");
    if (memcmp(&strand1[0], &untouched, sizeof untouched) != 0)
        return fail("a refused frame wrote the array");

    cleanup_engine();
    if (get_genome_length() != 0)
        return fail("the genome survived cleanup_engine");
    if (get_frame_data(0, 0, strand1, strand2) != -1)
        return fail("get_frame_data served after cleanup_engine");
    cleanup_engine();
    free(strand1);
    free(strand2);
    printf("consumer: %d bases, %d points per frame: ok\n", atoi(argv[2]), count);
    return 0;
}
