// Genome analysis: one counting pass, the composition figures and every engine parameter,
// then the parameter report.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine_state.h"

namespace {

constexpr double kPhi = 1.618033988749895;
constexpr double kStrandFactor = 0.6180339887498948;  // the literal, one ulp below phi - 1.0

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
    switch (c) {
        case 'C': return 1;
        case 'G': return 2;
        case 'T': return 3;
        default: return 0;  // A and every other letter
    }
}

uint8_t pack_kmer(const char* sequence, int32_t start, int32_t count) {
    int32_t n = count < 4 ? count : 4;
    uint32_t code = 0;
    for (int32_t k = 0; k < n; k++) code = code * 4 + static_cast<uint32_t>(base_code(sequence[start + k]));
    return static_cast<uint8_t>(code);
}

void analyze_genome(EngineState* state) {
    if (state->sequence == nullptr || state->length == 0) return;
    printf("Analyzing genome for parameter generation...\n");

    // Each analysis counts its own genome only.
    memset(state->tetramer_counts, 0, sizeof state->tetramer_counts);
    memset(state->codon_counts, 0, sizeof state->codon_counts);

    const char* seq = state->sequence;
    uint64_t counts[4] = {0, 0, 0, 0};  // A class, C, G, T
    uint64_t h = 5381;                  // djb2
    for (uint64_t i = 0; i < state->length; i++) {
        unsigned char c = static_cast<unsigned char>(seq[i]);
        h = h * 33 + c;
        counts[base_code(static_cast<char>(c))]++;
        int32_t at = static_cast<int32_t>(i);  // length never exceeds 16,777,215
        if (i >= 3) state->tetramer_counts[pack_kmer(seq, at - 3, 4)]++;
        if (i >= 2) state->codon_counts[pack_kmer(seq, at - 2, 3)]++;
    }

    double n = static_cast<double>(state->length);
    uint64_t a = counts[0], c = counts[1], g = counts[2], t = counts[3];
    state->gc_content = static_cast<double>(c + g) / n;
    state->purine_fraction = static_cast<double>(a + g) / n;
    state->pyrimidine_fraction = static_cast<double>(c + t) / n;
    state->at_content = static_cast<double>(a + t) / n;
    state->sequence_hash = h;

    double entropy = 0.0;
    for (int k = 0; k < 4; k++) {
        double p = static_cast<double>(counts[k]) / n;
        if (p > 0.0) entropy -= p * (log(p) / log(2.0));
    }
    state->entropy = entropy;

    int occurring = 0;
    for (uint32_t count : state->tetramer_counts) occurring += count != 0 ? 1 : 0;
    state->tetramer_diversity = occurring / 256.0;

    build_transition_matrix(state);
    build_autocorrelation(state);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    state->points_per_frame = static_cast<int32_t>((state->length % 1000) / 2 + 100);
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    state->core_radius = sqrt(n) / 100.0 * kPhi;
    state->strand_separation = state->at_content * kStrandFactor;
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    build_codon_colors(state);
    build_tetramer_dims(state);

    print_report(state);
}
