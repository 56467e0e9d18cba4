// Frame generation: two strands of vertices on a golden-angle spiral, written straight into the
// host's arrays.
#include <math.h>
#include <string.h>

#include "base_codes.h"
#include "engine_constants.h"
#include "engine_state.h"

namespace {

constexpr int64_t kMaxPosition = 2147483647;

// The tetramer that starts at p; letters at or past the end code as 0, so nothing past the
// sequence is read.
inline uint8_t tetramer_at(const char* sequence, uint64_t length, uint64_t p) {
    int32_t start = static_cast<int32_t>(p);  // below 2^24
    if (length - p >= 4) {
        return pack_kmer(sequence, start, 4);
    }
    int32_t present = static_cast<int32_t>(length - p);
    return static_cast<uint8_t>(pack_kmer(sequence, start, present) << (2 * (4 - present)));
}

// The trimer that ends at p, or 0 for positions 0 and 1.
inline uint8_t trimer_at(const char* sequence, uint64_t p) {
    return p < 2 ? 0 : pack_kmer(sequence, static_cast<int32_t>(p - 2), 3);
}

// Everything but x, y and the padding, which both strands share.
inline void write_shared_fields(FrameVertex* v, float z, const float* color, int32_t dimension, char base,
                                uint8_t tetramer, const float* row) {
    v->z = z;
    v->color[0] = color[0];
    v->color[1] = color[1];
    v->color[2] = color[2];
    v->dimension = dimension;
    v->base = base;
    v->tetramer = tetramer;
    for (int k = 0; k < 4; ++k) {
        v->transition_row[k] = row[k];
    }
}

}  // namespace

int32_t generate_frame(const EngineState* state, int32_t cell_index, int32_t start, FrameVertex* strand1,
                       FrameVertex* strand2) {
    if (cell_index < 0 || cell_index >= state->max_cells) {
        return -1;
    }
    if (state->cells == nullptr || state->length == 0) {
        return -1;
    }
    const Cell* cell = &state->cells[cell_index];
    if (cell->active == 0) {
        return -1;
    }
    int32_t n = state->points_per_frame;
    // A negative start would index before the sequence; a last position past 2^31 - 1 would overflow.
    if (start < 0 || static_cast<int64_t>(start) + n - 1 > kMaxPosition) {
        return -1;
    }

    const char* seq = state->sequence;
    uint64_t length = state->length;
    double genome_length = static_cast<double>(length);
    const double pos_x = cell->position[0], pos_y = cell->position[1], pos_z = cell->position[2];
    const double separation = state->strand_separation;
    const double core_radius = state->core_radius;

    // Per call, not per vertex: the angle factor of each autocorrelation entry and each row of
    // the transition matrix as floats, computed exactly as each vertex would.
    double angle_factor[32];
    for (int k = 0; k < 32; ++k) {
        angle_factor[k] = 1.0 + state->autocorrelation[k] * 0.1;
    }
    float rows[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            rows[r][k] = static_cast<float>(state->transition[r][k]);
        }
    }

    uint64_t p = static_cast<uint64_t>(start) % length;  // the genome is read as a ring
    for (int32_t j = 0; j < n; j++, p = p + 1 == length ? 0 : p + 1) {
        int32_t position = start + j;
        double t = static_cast<double>(position);
        char base = seq[p];
        uint8_t tetramer = tetramer_at(seq, length, p);
        int32_t dimension = state->tetramer_dims[tetramer];
        const float* color = state->codon_colors[trimer_at(seq, p)];
        const float* row = rows[base_code(base)];

        // The geometry follows the unwrapped position, so the radius stays at its floor from
        // one genome length on.
        double r = core_radius * (1.0 - pow(t / genome_length, kInversePhiTruncated));
        if (r < kInversePhiTruncated) {
            r = kInversePhiTruncated;
        }
        double a = (kGoldenAngle * t) * angle_factor[position & 31];  // position is never negative
        double h = sin(t * 0.1) * kPhi + (t / n) * 8.0;
        double offset = dimension * kGoldenAngle;
        double a1 = a + offset;
        double a2 = a - offset;
        float z = static_cast<float>(h + pos_z);

        // Strand 1 field by field, so its padding keeps what the host put there. Strand 2 is the
        // same record with its own x and y; it is written from the same values rather than read
        // back from strand 1, and takes strand 1's padding bytes.
        FrameVertex* v1 = &strand1[j];
        FrameVertex* v2 = &strand2[j];
        v1->x = static_cast<float>(r * cos(a1) + pos_x);
        v1->y = static_cast<float>(r * sin(a1) + pos_y);
        v2->x = static_cast<float>((r * cos(a2) + separation) + pos_x);
        v2->y = static_cast<float>((r * sin(a2) - separation) + pos_y);
        write_shared_fields(v1, z, color, dimension, base, tetramer, row);
        write_shared_fields(v2, z, color, dimension, base, tetramer, row);
        memcpy(v2->padding, v1->padding, sizeof v2->padding);
    }
    return n;
}
