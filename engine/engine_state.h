// Private to the engine: the process-wide record and the stages that fill it. Never installed.
#ifndef VELKOR_ENGINE_STATE_H
#define VELKOR_ENGINE_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "simd_level.h"
#include "velkor.h"

constexpr uint64_t kSequenceBufferBytes = 16777216;       // 16 MiB, taken whole for every load
constexpr uint64_t kMaxBases = kSequenceBufferBytes - 1;  // one byte stays for the NUL

// Frames read only position and active. reserved_a and reserved_b (always 0) and
// transition_weights (filled for the first cell) are read by nothing: they belong to the cell's
// record all the same, so keep them.
struct Cell {
    int32_t reserved_a;
    int32_t reserved_b;
    double position[3];  // x, y, z offset added to every vertex of the cell
    int32_t active;
    double transition_weights[8];
};

// Every figure of the analysis is kept, also those no frame or getter reads: purine_fraction,
// pyrimidine_fraction and sequence_hash are part of the record's contents all the same, so keep
// them and the analysis that fills them.
struct EngineState {
    char* sequence;  // kSequenceBufferBytes bytes, upper-case letters then a NUL
    uint64_t length;
    char* header;
    double gc_content;
    double purine_fraction;
    double pyrimidine_fraction;
    double at_content;
    double entropy;  // bits
    double tetramer_diversity;
    double transition[4][4];  // [base][following base], code order A, C, G, T
    uint32_t tetramer_counts[256];
    uint32_t codon_counts[64];
    double autocorrelation[32];  // entry k holds lag k + 1
    double melting_temp;         // degrees Celsius
    double free_energy;          // kcal/mol
    uint64_t sequence_hash;
    int32_t points_per_frame;
    int32_t max_cells;
    int32_t window_size;
    int32_t geometry_count;
    double core_radius;
    double strand_separation;
    float codon_colors[64][3];  // hue in degrees, saturation, value
    int32_t tetramer_dims[256];
    Cell* cells;  // max_cells records
    int32_t initialized;
};

// What one load read from a file, owned by the caller until it is moved into an EngineState.
struct LoadedGenome {
    char* sequence;
    uint64_t length;
    char* header;  // null when the file had no header line or its text could not be stored
};

// engine_exports.cpp: the lifecycle on a given record; the exports apply them to the library's own.
int32_t init_engine_state(EngineState* state, const char* fasta_path);
void cleanup_engine_state(EngineState* state);

// genome_counts.cpp: the counting pass and the lag matches. Each can be fed the sequence as it
// grows (the letters below available must be final) and is finished once on the whole of it.
constexpr size_t kCountBlock = 4096;  // letters coded at a time, kept in the first-level cache

struct CountingPass {
    SimdLevel level;
    uint64_t counted;  // letters taken so far, a multiple of kCountBlock until the last block
    uint64_t hash;
    uint32_t tally[4][1024];  // pairs of positions by the five codes that hold both tetramers
    uint32_t single[256];     // tetramers of positions left without a partner
    uint8_t codes[3 + kCountBlock];
};

struct LagPass {
    SimdLevel level;
    uint64_t compared;     // positions taken so far, every lag
    uint64_t matches[32];  // entry k: lag k + 1
};

struct GenomeCounts {
    CountingPass counting;
    LagPass lags;
};

void begin_counting(CountingPass* pass, SimdLevel level);
void count_arrived(CountingPass* pass, const char* sequence, uint64_t available);
// Base-class counts (A class, C, G, T), djb2 hash, tetramer and trimer counts of the whole sequence.
void finish_counting(CountingPass* pass, const char* sequence, uint64_t length, uint64_t classes[4],
                     uint64_t* hash, uint32_t tetramers[256], uint32_t trimers[64]);
// The whole counting pass at once.
void count_genome(const char* sequence, uint64_t length, uint64_t classes[4], uint64_t* hash,
                  uint32_t tetramers[256], uint32_t trimers[64]);
// The same with the vector instructions of level, which must be available.
void count_genome_at(SimdLevel level, const char* sequence, uint64_t length, uint64_t classes[4],
                     uint64_t* hash, uint32_t tetramers[256], uint32_t trimers[64]);

void begin_lag_matches(LagPass* pass, SimdLevel level);
void compare_arrived(LagPass* pass, const char* sequence, uint64_t available);
// matches[lag - 1]: positions i < length - lag whose letter equals the one lag positions on, for
// lags 1 to 32.
void finish_lag_matches(LagPass* pass, const char* sequence, uint64_t length, uint64_t matches[32]);
void count_lag_matches(const char* sequence, uint64_t length, uint64_t matches[32]);
// The same with the vector instructions of level, which must be available.
void count_lag_matches_at(SimdLevel level, const char* sequence, uint64_t length, uint64_t matches[32]);

// Both passes over the letters that have arrived.
void begin_genome_counts(GenomeCounts* counts, SimdLevel level);
void count_arrived_letters(GenomeCounts* counts, const char* sequence, uint64_t available);

// fasta_loader.cpp: 0 with the genome in *genome, or -1 with nothing held and an "Error: " line
// where the file could not be opened or read or is compressed. Reading stops at kMaxBases bases.
int32_t load_fasta(const char* fasta_path, LoadedGenome* genome);
// The same with the vector instructions of level, which must be available.
int32_t load_fasta_at(SimdLevel level, const char* fasta_path, LoadedGenome* genome);
// load_fasta_at that feeds counts every stretch of letters as it is stored.
int32_t load_counting_fasta(SimdLevel level, const char* fasta_path, LoadedGenome* genome,
                            GenomeCounts* counts);
void free_loaded_genome(LoadedGenome* genome);

// genome_analysis.cpp
int32_t base_code(char c);
uint8_t pack_kmer(const char* sequence, int32_t start, int32_t count);
void analyze_genome(EngineState* state);
// analyze_genome with the passes over the letters begun in counts (and perhaps fed part of the
// sequence already); finishes them on the whole sequence.
void analyze_counted_genome(EngineState* state, GenomeCounts* counts);

// derived_tables.cpp
void build_transition_matrix(EngineState* state);
// count[a][b]: adjacent pairs coded a then b.
void count_pairs(const char* sequence, uint64_t length, uint64_t count[4][4]);
// count_pairs of the sequence, from the tetramer counts that count_genome gave for it.
void pairs_from_tetramers(const char* sequence, uint64_t length, const uint32_t tetramers[256],
                          uint64_t count[4][4]);
// transition from pair counts, each row divided by its sum.
void transition_from_pairs(EngineState* state, const uint64_t pairs[4][4]);
void build_autocorrelation(EngineState* state);
// autocorrelation from the lag matches of the sequence.
void autocorrelation_from_matches(EngineState* state, const uint64_t matches[32]);
void build_codon_colors(EngineState* state);
void build_tetramer_dims(EngineState* state);

// frame_generation.cpp: the body of get_frame_data for a given record.
int32_t generate_frame(const EngineState* state, int32_t cell_index, int32_t start, FrameVertex* strand1,
                       FrameVertex* strand2);

#endif  // VELKOR_ENGINE_STATE_H
