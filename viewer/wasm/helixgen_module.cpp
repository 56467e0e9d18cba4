// helixgen's stages for the page's generator workers: C names a worker can call through the
// module, and the layout of a point so the worker can read the strands straight from the module's
// memory as typed arrays. Several workers each make a range of the points; one of them prints the
// statistics of the whole run, and each writes its range's CSV lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "csv_export.h"
#include "fasta_reader.h"
#include "phi_math.h"
#include "spiral_state.h"
#include "statistics.h"
#include "strands.h"

extern "C" {

void helix_init_fibonacci_cache() {
    init_fibonacci_cache();
}

// Prints the loader's two lines; null after its error line.
Genome* helix_load_genome(const char* path) {
    return load_genome(path);
}

// The genome's length, which fits the module's 32-bit size_t.
uint32_t helix_genome_length(const Genome* genome) {
    return static_cast<uint32_t>(genome->length);
}

void helix_free_genome(Genome* genome) {
    free_genome(genome);
}

SpiralState* helix_create_spiral_state(uint32_t capacity) {
    return create_spiral_state(capacity);
}

// Points of indices first .. first + count - 1 into the state's first count places; the state's
// count becomes count. A range reaching past the genome or the state's capacity is cut short.
void helix_generate_range(SpiralState* state, const Genome* genome, uint32_t first, uint32_t count) {
    size_t n = first < genome->length ? genome->length - first : 0;
    if (count < n) {
        n = count;
    }
    if (state->capacity < n) {
        n = state->capacity;
    }
    generate_strand_range(state->strand1, state->strand2, genome, first, n);
    state->count = n;
}

// The statistics of count points whose amplitude and geometry are set (the fields the block reads),
// in index order, as helixgen prints them for its strand 1.
void helix_print_statistics_of(SpiralPoint* points, uint32_t count) {
    SpiralState whole{points, points, count, count};
    print_statistics(&whole);
}

// The CSV file's header line, NUL-terminated.
const char* helix_csv_header() {
    return kCsvHeader;
}

// Bytes one index's two lines may take at most, scratch included.
uint32_t helix_csv_pair_room() {
    return kCsvPairRoom;
}

// The lines of the state's points from .. from + count - 1, numbered from first_index + from, at out
// (count * helix_csv_pair_room() bytes); returns the bytes of text.
uint32_t helix_csv_rows(const SpiralState* state, uint32_t from, uint32_t count, uint32_t first_index,
                        char* out) {
    char* end = write_csv_rows(out, state->strand1 + from, state->strand2 + from, count,
                               static_cast<size_t>(first_index) + from);
    return static_cast<uint32_t>(end - out);
}

void helix_free_spiral_state(SpiralState* state) {
    free_spiral_state(state);
}

uint32_t helix_count(const SpiralState* state) {
    return static_cast<uint32_t>(state->count);
}

// The arrays the page draws strand 1 or 2 of the state from, each count long (positions three
// floats a point, colours three bytes): positions and amplitudes as floats, the amplitudes also as
// doubles where wide is not null, geometry codes, letters, and colours looked up in lut (8 r, g, b
// triples by geometry code); bounds gets the least x, y, z and the greatest x, y, z.
void helix_page_arrays(const SpiralState* state, int32_t strand, const uint8_t* lut, float* position,
                       float* amplitude, double* wide, uint8_t* code, uint8_t* letter, uint8_t* rgb,
                       double* bounds) {
    const SpiralPoint* points = strand == 1 ? state->strand1 : state->strand2;
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < state->count; ++i) {
        const SpiralPoint& p = points[i];
        const double xyz[3] = {p.x, p.y, p.z};
        for (int d = 0; d < 3; ++d) {
            position[3 * i + d] = static_cast<float>(xyz[d]);
            if (xyz[d] < low[d]) {
                low[d] = xyz[d];
            }
            if (xyz[d] > high[d]) {
                high[d] = xyz[d];
            }
        }
        amplitude[i] = static_cast<float>(p.amplitude);
        if (wide != nullptr) {
            wide[i] = p.amplitude;
        }
        code[i] = static_cast<uint8_t>(p.geometry);
        letter[i] = static_cast<uint8_t>(p.base);
        memcpy(rgb + 3 * i, lut + 3 * p.geometry, 3);
    }
    for (int d = 0; d < 3; ++d) {
        bounds[d] = low[d];
        bounds[3 + d] = high[d];
    }
}

// Byte address of strand 1 or 2 in the module's memory.
uintptr_t helix_strand(const SpiralState* state, int32_t strand) {
    return reinterpret_cast<uintptr_t>(strand == 1 ? state->strand1 : state->strand2);
}

uint32_t helix_point_size() {
    return sizeof(SpiralPoint);
}

// Byte offset of a point's field: 0 x, 1 y, 2 z, 3 phase, 4 amplitude, 5 geometry, 6 base; -1 past
// the last.
int32_t helix_point_offset(int32_t field) {
    static const size_t kOffsets[] = {
        offsetof(SpiralPoint, x),     offsetof(SpiralPoint, y),         offsetof(SpiralPoint, z),
        offsetof(SpiralPoint, phase), offsetof(SpiralPoint, amplitude), offsetof(SpiralPoint, geometry),
        offsetof(SpiralPoint, base),
    };
    return field >= 0 && field < 7 ? static_cast<int32_t>(kOffsets[field]) : -1;
}

}  // extern "C"
