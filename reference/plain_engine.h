// The engine's stages written the plain way, straight from their rules: one fgets chunk, one
// character, one lag and one vertex at a time, with no table, block or vector of the library's
// own. Tests compare the library with them in one process; benchmarks time them side by side.
#ifndef VELKOR_PLAIN_ENGINE_H
#define VELKOR_PLAIN_ENGINE_H

#include <stdint.h>

#include "engine_state.h"

// ─── loading ─────────────────────────────────────────────────────────────────

// The file read with fgets into a 4096-byte line buffer, every chunk handled as a line of its own.
// 0 with the genome in *genome (released with free_loaded_genome), or -1 with nothing held.
int32_t plain_load_fasta(const char* fasta_path, LoadedGenome* genome);

// ─── analysis ────────────────────────────────────────────────────────────────

int32_t plain_base_code(char c);
uint8_t plain_pack_kmer(const char* sequence, int32_t start, int32_t count);

// What the counting pass of the analysis gathers.
struct PlainCounts {
    uint64_t classes[4];  // A class, C, G, T
    uint64_t hash;        // djb2
    uint32_t tetramers[256];
    uint32_t trimers[64];
};

void plain_count(const char* sequence, uint64_t length, PlainCounts* out);
void plain_transition_matrix(const char* sequence, uint64_t length, double transition[4][4]);
// 32 passes, one per lag; matches (when not null) receives the equal pairs of each lag.
void plain_autocorrelation(const char* sequence, uint64_t length, double autocorrelation[32],
                           uint64_t* matches = nullptr);
void plain_codon_colors(const uint32_t codon_counts[64], float codon_colors[64][3]);
void plain_tetramer_dims(const uint32_t tetramer_counts[256], int32_t tetramer_dims[256]);

// The whole analysis on state->sequence and state->length, without the report.
void plain_analyze_genome(EngineState* state);

// ─── frames ──────────────────────────────────────────────────────────────────

int32_t plain_generate_frame(const EngineState* state, int32_t cell_index, int32_t start,
                             FrameVertex* strand1, FrameVertex* strand2);

#endif  // VELKOR_PLAIN_ENGINE_H
