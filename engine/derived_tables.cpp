// The four lookup tables that frame generation reads: transitions, autocorrelation, codon
// colours and tetramer dimensions.
#include <math.h>

#include "base_codes.h"
#include "engine_state.h"
#include "genome_counts.h"

// The tetramer that ends at position i >= 3 holds the pair that starts at i - 1 in its last two
// codes, so the tetramer counts give every pair but the two that start at 0 and 1. Each count is
// an integer below 2^53, so the double sums are the ones that adding 1.0 per pair would give.
void build_transition_matrix(EngineState* state) {
    uint64_t pairs[4][4] = {};
    for (int k = 0; k < 256; ++k) {
        pairs[(k >> 2) & 3][k & 3] += state->tetramer_counts[k];
    }
    for (uint64_t i = 0; i < 2 && i + 1 < state->length; ++i) {
        pairs[base_code(state->sequence[i])][base_code(state->sequence[i + 1])]++;
    }
    for (int r = 0; r < 4; ++r) {
        double count[4];
        for (int c = 0; c < 4; ++c) {
            count[c] = static_cast<double>(pairs[r][c]);
        }
        double sum = 0.0 + count[0] + count[1] + count[2] + count[3];
        for (int c = 0; c < 4; ++c) {
            state->transition[r][c] = sum > 0.0 ? count[c] / sum : 0.25;  // no pseudo-counts
        }
    }
}

void build_autocorrelation(EngineState* state, GenomeCounts* counts) {
    uint64_t matches[32];
    finish_lag_matches(counts, state->sequence, state->length, matches);
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        if (lag >= state->length) {
            state->autocorrelation[lag - 1] = 0.0;  // no pair to compare
            continue;
        }
        // Letters, not codes, are compared: N matches only N. Matches over compared pairs, both
        // as doubles.
        uint64_t pairs = state->length - lag;
        state->autocorrelation[lag - 1] = static_cast<double>(matches[lag - 1]) / static_cast<double>(pairs);
    }
}

void build_codon_colors(EngineState* state) {
    double max = 0.0;
    for (uint32_t count : state->codon_counts) {
        double value = static_cast<double>(count);
        if (value > max) {
            max = value;
        }
    }

    for (int j = 0; j < 64; ++j) {
        // With no trimer counted every code is treated as one that never occurred.
        double ratio = max > 0.0 ? static_cast<double>(state->codon_counts[j]) / max : 0.0;
        int gc = 0;
        for (int shift = 0; shift <= 4; shift += 2) {
            int digit = (j >> shift) & 3;
            if (digit == 1 || digit == 2) {
                gc++;
            }
        }
        state->codon_colors[j][0] = static_cast<float>(j / 64.0 * 360.0);
        state->codon_colors[j][1] = static_cast<float>(0.5 + (1.0 - ratio) * 0.5);
        state->codon_colors[j][2] = static_cast<float>(0.6 + gc / 3.0 * 0.4);
    }
}

void build_tetramer_dims(EngineState* state) {
    for (int i = 0; i < 256; ++i) {
        double c = static_cast<double>(state->tetramer_counts[i]);
        int32_t d = static_cast<int32_t>(log(c + 1.0) / log(2.0) + 1.0);
        if (d < 1) {
            d = 1;
        }
        if (d > 8) {
            d = 8;
        }
        state->tetramer_dims[i] = d;
    }
}
