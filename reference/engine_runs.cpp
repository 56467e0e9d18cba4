/*
 * Wraps the library's passes for one run over a sequence in memory: begin_counts makes a fresh
 * GenomeCounts at the asked level, each run function hands it to a single library call, and the
 * owning pointer frees it on return.
 */
#include "engine_runs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

std::vector<SimdLevel> available_levels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {kSimdPlain, kSimdSse2, kSimdAvx2}) {
        if (simd_level_available(level)) {
            levels.push_back(level);
        } else {
            printf("vector level %d not available here: skipped\n", static_cast<int>(level));
        }
    }
    return levels;
}

std::string level_name(SimdLevel level) {
    return "level " + std::to_string(static_cast<int>(level));
}

OwnedGenomeCounts begin_counts(SimdLevel level) {
    GenomeCounts* counts = create_genome_counts(level);
    // The run functions pass counts.get() on without a check, so a null must end the process here.
    if (counts == nullptr) {
        fputs("begin_counts: out of memory\n", stderr);
        abort();
    }
    return OwnedGenomeCounts(counts);
}

void run_counting_pass(SimdLevel level, const char* sequence, uint64_t length, LetterCounts* out) {
    OwnedGenomeCounts counts = begin_counts(level);
    finish_letter_counts(counts.get(), sequence, length, out);
}

void run_lag_pass(SimdLevel level, const char* sequence, uint64_t length, uint64_t matches[32]) {
    OwnedGenomeCounts counts = begin_counts(level);
    finish_lag_matches(counts.get(), sequence, length, matches);
}

void run_analysis(EngineState* state) {
    OwnedGenomeCounts counts = begin_counts(best_simd_level());
    analyze_genome(state, counts.get());
}

void fill_kmer_counts(EngineState* state) {
    LetterCounts counts;
    run_counting_pass(best_simd_level(), state->sequence, state->length, &counts);
    // Each copy takes its size from the state's array, so the matching array in LetterCounts must
    // be at least as large and hold the same element type.
    memcpy(state->tetramer_counts, counts.tetramers, sizeof state->tetramer_counts);
    memcpy(state->codon_counts, counts.trimers, sizeof state->codon_counts);
}

void run_autocorrelation(EngineState* state) {
    OwnedGenomeCounts counts = begin_counts(best_simd_level());
    build_autocorrelation(state, counts.get());
}
