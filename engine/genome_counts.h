// Private to the engine: the two passes over the letters, the counting pass (base classes, djb2
// hash, tetramers and trimers) and the lag matches of the autocorrelation. The loader feeds them
// the sequence as it grows; the analysis finishes them on the whole of it. Their tallies and
// scratch tables stay inside genome_counts.cpp.
#ifndef VELKOR_GENOME_COUNTS_H
#define VELKOR_GENOME_COUNTS_H

#include <stddef.h>
#include <stdint.h>

#include "simd_level.h"

struct GenomeCounts;

// What the counting pass gathers over the whole sequence.
struct LetterCounts {
    uint64_t classes[4];  // A class, C, G, T
    uint64_t hash;        // djb2
    uint32_t tetramers[256];
    uint32_t trimers[64];
};

// The bytes create_genome_counts takes, in one block.
extern const size_t kGenomeCountsBytes;

// Both passes begun, with the kernels of level (which must be available); null without memory.
GenomeCounts* create_genome_counts(SimdLevel level);
// Null is ignored.
void free_genome_counts(GenomeCounts* counts);

// Both passes over the letters below available, which must be final.
void count_arrived_letters(GenomeCounts* counts, const char* sequence, uint64_t available);

// Each pass finished on the whole sequence; each may be finished on its own.
void finish_letter_counts(GenomeCounts* counts, const char* sequence, uint64_t length, LetterCounts* out);
// matches[lag - 1]: positions i < length - lag whose letter equals the one lag positions on.
void finish_lag_matches(GenomeCounts* counts, const char* sequence, uint64_t length, uint64_t matches[32]);

#endif  // VELKOR_GENOME_COUNTS_H
