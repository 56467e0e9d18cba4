// Frame generation: two strands of vertices on a golden-angle spiral, written straight into the
// host's arrays.
#include <math.h>
#include <string.h>

#include "engine_state.h"

namespace {

constexpr double kGoldenAngle = 2.399963229728653;    // radians
constexpr double kPhi = 1.618033988749895;
constexpr double kMinRadius = 0.6180339887498948;     // the literal, one ulp below phi - 1.0
constexpr int64_t kMaxPosition = 2147483647;

// The four letters from p on; positions at or past the end code as 0, so nothing past the
// sequence is read.
uint8_t tetramer_at(const char* sequence, uint64_t length, uint64_t p) {
    int32_t available = static_cast<int32_t>(length - p < 4 ? length - p : 4);
    uint32_t code = pack_kmer(sequence, static_cast<int32_t>(p), available);
    return static_cast<uint8_t>(code << (2 * (4 - available)));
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
    const double* pos = cell->position;
    for (int32_t j = 0; j < n; j++) {
        int32_t position = start + j;
        double t = static_cast<double>(position);
        uint64_t p = static_cast<uint64_t>(position) % length;  // the genome is read as a ring
        char base = seq[p];
        uint8_t tetramer = tetramer_at(seq, length, p);
        int32_t dimension = state->tetramer_dims[tetramer];
        uint8_t trimer = p >= 2 ? pack_kmer(seq, static_cast<int32_t>(p - 2), 3) : 0;

        // The geometry follows the unwrapped position, so the radius stays at its floor from
        // one genome length on.
        double r = state->core_radius * (1.0 - pow(t / genome_length, kMinRadius));
        if (r < kMinRadius) r = kMinRadius;
        double a = (kGoldenAngle * t) * (1.0 + state->autocorrelation[position % 32] * 0.1);
        double h = sin(t * 0.1) * kPhi + (t / n) * 8.0;
        double offset = dimension * kGoldenAngle;

        // Field by field, so strand 1's padding keeps what the host put there.
        FrameVertex* v1 = &strand1[j];
        double a1 = a + offset;
        v1->x = static_cast<float>(r * cos(a1) + pos[0]);
        v1->y = static_cast<float>(r * sin(a1) + pos[1]);
        v1->z = static_cast<float>(h + pos[2]);
        v1->color[0] = state->codon_colors[trimer][0];
        v1->color[1] = state->codon_colors[trimer][1];
        v1->color[2] = state->codon_colors[trimer][2];
        v1->dimension = dimension;
        v1->base = base;
        v1->tetramer = tetramer;
        const double* row = state->transition[base_code(base)];
        for (int k = 0; k < 4; k++) v1->transition_row[k] = static_cast<float>(row[k]);

        FrameVertex* v2 = &strand2[j];
        memcpy(v2, v1, sizeof *v2);
        double a2 = a - offset;
        v2->x = static_cast<float>((r * cos(a2) + state->strand_separation) + pos[0]);
        v2->y = static_cast<float>((r * sin(a2) - state->strand_separation) + pos[1]);
    }
    return n;
}
