// The four lookup tables that frame generation reads: transitions, autocorrelation, codon
// colours and tetramer dimensions.
#include <math.h>

#include "engine_state.h"

void build_transition_matrix(EngineState* state) {
    double count[4][4] = {};  // no pseudo-counts
    const char* seq = state->sequence;
    for (uint64_t i = 0; i + 1 < state->length; i++) count[base_code(seq[i])][base_code(seq[i + 1])] += 1.0;

    for (int r = 0; r < 4; r++) {
        double sum = 0.0 + count[r][0] + count[r][1] + count[r][2] + count[r][3];
        for (int c = 0; c < 4; c++) state->transition[r][c] = sum > 0.0 ? count[r][c] / sum : 0.25;
    }
}

void build_autocorrelation(EngineState* state) {
    const char* seq = state->sequence;
    for (uint64_t lag = 1; lag <= 32; lag++) {
        if (lag >= state->length) {
            state->autocorrelation[lag - 1] = 0.0;  // no pair to compare
            continue;
        }
        double matches = 0.0;
        int32_t pairs = 0;
        for (uint64_t i = 0; i < state->length - lag; i++) {
            if (seq[i] == seq[i + lag]) matches += 1.0;  // letters, not codes: N matches only N
            pairs++;
        }
        state->autocorrelation[lag - 1] = matches / static_cast<double>(pairs);
    }
}

void build_codon_colors(EngineState* state) {
    double max = 0.0;
    for (uint32_t count : state->codon_counts) {
        double value = static_cast<double>(count);
        if (value > max) max = value;
    }

    for (int j = 0; j < 64; j++) {
        // With no trimer counted every code is treated as one that never occurred.
        double ratio = max > 0.0 ? static_cast<double>(state->codon_counts[j]) / max : 0.0;
        int gc = 0;
        for (int shift = 0; shift <= 4; shift += 2) {
            int digit = (j >> shift) & 3;
            if (digit == 1 || digit == 2) gc++;
        }
        state->codon_colors[j][0] = static_cast<float>(j / 64.0 * 360.0);
        state->codon_colors[j][1] = static_cast<float>(0.5 + (1.0 - ratio) * 0.5);
        state->codon_colors[j][2] = static_cast<float>(0.6 + gc / 3.0 * 0.4);
    }
}

void build_tetramer_dims(EngineState* state) {
    for (int i = 0; i < 256; i++) {
        double c = static_cast<double>(state->tetramer_counts[i]);
        int32_t d = static_cast<int32_t>(log(c + 1.0) / log(2.0) + 1.0);
        if (d < 1) d = 1;
        if (d > 8) d = 8;
        state->tetramer_dims[i] = d;
    }
}
