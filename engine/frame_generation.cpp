// Frame generation: two strands of vertices on a golden-angle spiral, written straight into the
// host's arrays.
#include <math.h>
#include <string.h>

#include "base_codes.h"
#include "engine_state.h"

namespace {

constexpr double kGoldenAngle = 2.399963229728653;    // radians
constexpr double kPhi = 1.618033988749895;
constexpr double kMinRadius = 0.6180339887498948;     // the literal, one ulp below phi - 1.0
constexpr int64_t kMaxPosition = 2147483647;

// The four letters from p on; positions at or past the end code as 0, so nothing past the
// sequence is read.
inline uint8_t tetramer_at(const char* sequence, uint64_t length, uint64_t p) {
    if (length - p >= 4)
        return static_cast<uint8_t>(code_of(sequence[p]) << 6 | code_of(sequence[p + 1]) << 4 |
                                    code_of(sequence[p + 2]) << 2 | code_of(sequence[p + 3]));
    uint32_t code = 0;
    for (uint64_t k = p; k < p + 4; k++) code = code * 4 + (k < length ? code_of(sequence[k]) : 0);
    return static_cast<uint8_t>(code);
}

// The three letters that end at p, or 0 for positions 0 and 1.
inline uint8_t trimer_at(const char* sequence, uint64_t p) {
    if (p < 2) return 0;
    return static_cast<uint8_t>(code_of(sequence[p - 2]) << 4 | code_of(sequence[p - 1]) << 2 | code_of(sequence[p]));
}

}  // namespace

int32_t generate_frame(const EngineState* state, int32_t cell_index, int32_t start,
                       FrameVertex* strand1, FrameVertex* strand2) {
    if (cell_index < 0 || cell_index >= state->max_cells) return -1;
    if (state->cells == nullptr || state->length == 0) return -1;
    const Cell* cell = &state->cells[cell_index];
    if (cell->active == 0) return -1;
    int32_t n = state->points_per_frame;
    // A negative start would index before the sequence; a last position past 2^31 - 1 would overflow.
    if (start < 0 || static_cast<int64_t>(start) + n - 1 > kMaxPosition) return -1;

    const char* seq = state->sequence;
    uint64_t length = state->length;
    double genome_length = static_cast<double>(length);
    const double pos_x = cell->position[0], pos_y = cell->position[1], pos_z = cell->position[2];
    const double separation = state->strand_separation;
    const double core_radius = state->core_radius;

    // The angle factor of each entry of the autocorrelation, as each vertex would compute it.
    double angle_factor[32];
    for (int k = 0; k < 32; k++) angle_factor[k] = 1.0 + state->autocorrelation[k] * 0.1;

    uint64_t p = static_cast<uint64_t>(start) % length;  // the genome is read as a ring
    for (int32_t j = 0; j < n; j++, p = p + 1 == length ? 0 : p + 1) {
        int32_t position = start + j;
        double t = static_cast<double>(position);
        char base = seq[p];
        uint8_t tetramer = tetramer_at(seq, length, p);
        int32_t dimension = state->tetramer_dims[tetramer];
        uint8_t trimer = trimer_at(seq, p);

        // The geometry follows the unwrapped position, so the radius stays at its floor from
        // one genome length on.
        double r = core_radius * (1.0 - pow(t / genome_length, kMinRadius));
        if (r < kMinRadius) r = kMinRadius;
        double a = (kGoldenAngle * t) * angle_factor[position & 31];  // position is never negative
        double h = sin(t * 0.1) * kPhi + (t / n) * 8.0;
        double offset = dimension * kGoldenAngle;

        // Field by field, so strand 1's padding keeps what the host put there.
        FrameVertex* v1 = &strand1[j];
        double a1 = a + offset;
        v1->x = static_cast<float>(r * cos(a1) + pos_x);
        v1->y = static_cast<float>(r * sin(a1) + pos_y);
        v1->z = static_cast<float>(h + pos_z);
        const float* color = state->codon_colors[trimer];
        v1->color[0] = color[0];
        v1->color[1] = color[1];
        v1->color[2] = color[2];
        v1->dimension = dimension;
        v1->base = base;
        v1->tetramer = tetramer;
        const double* row = state->transition[code_of(base)];
        for (int k = 0; k < 4; k++) v1->transition_row[k] = static_cast<float>(row[k]);

        FrameVertex* v2 = &strand2[j];
        memcpy(v2, v1, sizeof *v2);
        double a2 = a - offset;
        v2->x = static_cast<float>((r * cos(a2) + separation) + pos_x);
        v2->y = static_cast<float>((r * sin(a2) - separation) + pos_y);
    }
    return n;
}
