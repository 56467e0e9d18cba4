// Genome analysis: the composition figures and every engine parameter from the passes over the
// letters, then the parameter report.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine_constants.h"
#include "engine_state.h"
#include "genome_counts.h"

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

// Steps run in dependency order: counts first, then the figures and tables that read them. passes
// stays the caller's to free, and must live until the lag matches are finished.
void analyze_genome(EngineState* state, GenomeCounts* passes) {
    if (state->sequence == nullptr || state->length == 0) {
        return;
    }
    printf("Analyzing genome for parameter generation...\n");

    LetterCounts counts;
    // Takes whatever letters the loader had not yet handed over, so the counts cover the full
    // length.
    finish_letter_counts(passes, state->sequence, state->length, &counts);
    memcpy(state->tetramer_counts, counts.tetramers, sizeof state->tetramer_counts);
    memcpy(state->codon_counts, counts.trimers, sizeof state->codon_counts);

    double n = static_cast<double>(state->length);
    uint64_t a = counts.classes[0], c = counts.classes[1], g = counts.classes[2], t = counts.classes[3];
    state->gc_content = static_cast<double>(c + g) / n;
    state->purine_fraction = static_cast<double>(a + g) / n;
    state->pyrimidine_fraction = static_cast<double>(c + t) / n;
    state->at_content = static_cast<double>(a + t) / n;
    state->sequence_hash = counts.hash;

    double entropy = 0.0;
    for (int k = 0; k < 4; ++k) {
        double p = static_cast<double>(counts.classes[k]) / n;
        // An absent class is skipped, since log(0) would turn the sum into NaN. Four equal classes
        // give 4 * 0.25 * 2 = 2 bits.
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

    // Needs the tetramer counts copied above, and reads the sequence itself for the first two
    // pairs.
    build_transition_matrix(state);
    build_autocorrelation(state, passes);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    // Ranges from 100 to 599, so frame generation never divides by zero: 12345 bases give 345 / 2
    // + 100 = 272.
    state->points_per_frame = static_cast<int32_t>((state->length % 1000) / 2 + 100);
    // At least 20 even without G or C, so the cell array is never empty; a GC share of 0.5 gives
    // 120.
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    // Grows with the square root of the length: 1,000,000 bases give 10 * phi, about 16.18.
    state->core_radius = sqrt(n) / 100.0 * kPhi;
    state->strand_separation = state->at_content * kInversePhiTruncated;
    // The added 1 keeps this between 1 and 9; 128 distinct tetramers give 5.
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    build_codon_colors(state);
    build_tetramer_dims(state);

    print_report(state);
}
