/* velkor: a genome engine that turns one FASTA genome into vertex frames for a visualiser.
 *
 * Calling order: init_engine once with a FASTA path; read the getters and allocate two arrays of
 * at least get_points_per_frame() records; call get_frame_data as often as needed; cleanup_engine
 * at the end (safe at any time and any number of times; init_engine may follow it again).
 * Calls come from one thread at a time. */
#ifndef VELKOR_H
#define VELKOR_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VELKOR_API __attribute__((visibility("default")))
#else
#define VELKOR_API
#endif

#if defined(__cplusplus)
#define VELKOR_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VELKOR_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#elif defined(__GNUC__)
/* C99 has no static assertion; GCC and Clang accept C11's as an extension. */
#define VELKOR_STATIC_ASSERT(cond, name) __extension__ _Static_assert(cond, #name)
#else
#define VELKOR_STATIC_ASSERT(cond, name) typedef char velkor_assert_##name[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One vertex of one strand: 48 bytes, little-endian, floats are 32-bit IEEE-754. */
typedef struct FrameVertex {
    float x;                 /* x coordinate; bytes 0-3 */
    float y;                 /* y coordinate; bytes 4-7 */
    float z;                 /* z coordinate; bytes 8-11 */
    float color[3];          /* hue in degrees, saturation, value of the trimer ending here; bytes 12-23 */
    int32_t dimension;       /* dimension of the tetramer starting here, 1 to 8; bytes 24-27 */
    char base;               /* the letter at this position; byte 28 */
    uint8_t tetramer;        /* code of the tetramer starting here, 0 to 255; byte 29 */
    uint8_t padding[2];      /* never written on strand 1; strand 2 gets strand 1's; bytes 30-31 */
    float transition_row[4]; /* probabilities that A, C, G, T follow this base; bytes 32-47 */
} FrameVertex;

VELKOR_STATIC_ASSERT(sizeof(FrameVertex) == 48, frame_vertex_size);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, x) == 0, frame_vertex_x);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, y) == 4, frame_vertex_y);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, z) == 8, frame_vertex_z);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, color) == 12, frame_vertex_color);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, dimension) == 24, frame_vertex_dimension);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, base) == 28, frame_vertex_base);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, tetramer) == 29, frame_vertex_tetramer);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, padding) == 30, frame_vertex_padding);
VELKOR_STATIC_ASSERT(offsetof(FrameVertex, transition_row) == 32, frame_vertex_transition_row);

/* Loads and analyses the FASTA file at fasta_path, prints the parameter report and the start-up
 * message, and activates cell 0. A header is a whole line that begins with '>'; the letters of
 * the lines after the first header are the bases, and the first 16,777,215 of them are kept (the
 * file is not read further, and nothing is said about the rest). Returns 0 on success, -1 on
 * failure: a file that cannot be opened or read, holds no base or is compressed (gzip, bzip2, xz,
 * zstd) prints an "Error: " line; any failure leaves the engine as it was, the earlier genome
 * still serving frames. */
VELKOR_API int32_t init_engine(const char* fasta_path);

/* Fills strand1 and strand2 with get_points_per_frame() vertices each, for genome positions start,
 * start + 1, ... of cell cell_index. Returns that count, or -1 with both arrays untouched when
 * either array is null, the cell is not active, start is negative or the last position would pass
 * 2,147,483,647. Before init_engine and after cleanup_engine every call returns -1. */
VELKOR_API int32_t get_frame_data(int32_t cell_index, int32_t start, FrameVertex* strand1,
                                  FrameVertex* strand2);

/* Number of bases loaded; 0 before init_engine and after cleanup_engine. */
VELKOR_API int32_t get_genome_length(void);

/* Vertices per strand in one frame, 100 to 599; 0 before the first init_engine, kept after
 * cleanup_engine. */
VELKOR_API int32_t get_points_per_frame(void);

/* Number of cells, 20 to 220; 0 before the first init_engine, kept after cleanup_engine. */
VELKOR_API int32_t get_max_cells(void);

/* Radius of the strands' core; 0.0 before the first init_engine, kept after cleanup_engine. */
VELKOR_API double get_core_radius(void);

/* Releases the genome and the cells; the derived parameters keep their values. Safe before
 * init_engine and when called twice. */
VELKOR_API void cleanup_engine(void);

#ifdef __cplusplus
}
#endif

#endif /* VELKOR_H */
