// Genome analysis: the composition figures and every engine parameter from the passes over the
// letters, then the parameter report.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "base_codes.h"
#include "engine_constants.h"
#include "engine_state.h"
#include "simd_level.h"

namespace {

void print_report(const EngineState* state) {
    printf("✓ Genome-derived parameters:\n");
    printf("  Points/frame: %d\n", state->points_per_frame);
    printf("  Max cells: %d\n", state->max_cells);
    printf("  Window size: %d\n", state->window_size);
    printf("  Core radius: %.2f\n", state->core_radius);
    printf("  Strand separation: %.3f\n", state->strand_separation);
    printf("  Geometries: %d\n", state->geometry_count);
    printf("  Melting temp: %.1f°C\n", state->melting_temp);
    printf("  Free energy: %.2f kcal/mol\n", state->free_energy);
}

}  // namespace

int32_t base_code(char c) {
    return code_of(c);
}  // A and every letter other than C, G, T: 0

uint8_t pack_kmer(const char* sequence, int32_t start, int32_t count) {
    int32_t n = count < 4 ? count : 4;
    uint32_t code = 0;
    for (int32_t k = 0; k < n; ++k) {
        code = code * 4 + static_cast<uint32_t>(base_code(sequence[start + k]));
    }
    return static_cast<uint8_t>(code);
}

void analyze_genome(EngineState* state) {
    GenomeCounts counts;
    begin_genome_counts(&counts, best_simd_level());
    analyze_counted_genome(state, &counts);
}

void analyze_counted_genome(EngineState* state, GenomeCounts* passes) {
    if (state->sequence == nullptr || state->length == 0) {
        return;
    }
    printf("Analyzing genome for parameter generation...\n");

    uint64_t counts[4];  // A class, C, G, T
    uint64_t h;
    finish_counting(&passes->counting, state->sequence, state->length, counts, &h, state->tetramer_counts,
                    state->codon_counts);

    double n = static_cast<double>(state->length);
    uint64_t a = counts[0], c = counts[1], g = counts[2], t = counts[3];
    state->gc_content = static_cast<double>(c + g) / n;
    state->purine_fraction = static_cast<double>(a + g) / n;
    state->pyrimidine_fraction = static_cast<double>(c + t) / n;
    state->at_content = static_cast<double>(a + t) / n;
    state->sequence_hash = h;

    double entropy = 0.0;
    for (int k = 0; k < 4; ++k) {
        double p = static_cast<double>(counts[k]) / n;
        if (p > 0.0) {
            entropy -= p * (log(p) / log(2.0));
        }
    }
    state->entropy = entropy;

    int occurring = 0;
    for (uint32_t count : state->tetramer_counts) {
        occurring += count != 0 ? 1 : 0;
    }
    state->tetramer_diversity = occurring / 256.0;

    // The pair counts follow from the tetramer counts; the matrix is the one
    // build_transition_matrix makes from the sequence.
    uint64_t pairs[4][4];
    pairs_from_tetramers(state->sequence, state->length, state->tetramer_counts, pairs);
    transition_from_pairs(state, pairs);
    uint64_t matches[32];
    finish_lag_matches(&passes->lags, state->sequence, state->length, matches);
    autocorrelation_from_matches(state, matches);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    state->points_per_frame = static_cast<int32_t>((state->length % 1000) / 2 + 100);
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    state->core_radius = sqrt(n) / 100.0 * kPhi;
    state->strand_separation = state->at_content * kInversePhiTruncated;
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    build_codon_colors(state);
    build_tetramer_dims(state);

    print_report(state);
}
