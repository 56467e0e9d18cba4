// The library's own passes and stages run whole on a sequence already in memory, at a chosen
// vector level: what the tests compare with the plain stages and the benchmarks time. The
// library itself feeds the passes from the loader instead.
#ifndef VELKOR_ENGINE_RUNS_H
#define VELKOR_ENGINE_RUNS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_state.h"
#include "genome_counts.h"

// Every level of vector instructions this build and processor have, plain first; each level left
// out is named on standard output, so a run shows what it did not cover.
std::vector<SimdLevel> available_levels();
std::string level_name(SimdLevel level);  // "level 1", for traces

struct GenomeCountsRelease {
    void operator()(GenomeCounts* counts) const { free_genome_counts(counts); }
};
using OwnedGenomeCounts = std::unique_ptr<GenomeCounts, GenomeCountsRelease>;

// Both passes begun at level (which must be available); aborts without memory.
OwnedGenomeCounts begin_counts(SimdLevel level);

// The counting pass, or the lag matches, of the whole sequence at level.
void run_counting_pass(SimdLevel level, const char* sequence, uint64_t length, LetterCounts* out);
void run_lag_pass(SimdLevel level, const char* sequence, uint64_t length, uint64_t matches[32]);

// analyze_genome on state->sequence and state->length, with passes begun at the widest level.
void run_analysis(EngineState* state);
// The counting pass of the held sequence into tetramer_counts and codon_counts, as the analysis
// fills them before it builds the tables.
void fill_kmer_counts(EngineState* state);
// build_autocorrelation with passes begun at the widest level.
void run_autocorrelation(EngineState* state);

#endif  // VELKOR_ENGINE_RUNS_H
