// Private to the engine: the process-wide record and the stages that fill it. Never installed.
#ifndef VELKOR_ENGINE_STATE_H
#define VELKOR_ENGINE_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "simd_level.h"
#include "velkor.h"

struct GenomeCounts;  // genome_counts.h: the passes over the letters

constexpr uint64_t kSequenceBufferBytes = 16777216;       // 16 MiB, taken whole for every load
constexpr uint64_t kMaxBases = kSequenceBufferBytes - 1;  // one byte stays for the NUL

// The cell record as the library defines it. Frames read only position and active; the fields
// read by nothing are filled all the same, as the record's contents.
struct Cell {
    int32_t reserved_a;  // always 0, read by nothing
    int32_t reserved_b;  // always 0, read by nothing
    double position[3];  // x, y, z offset added to every vertex of the cell
    int32_t active;
    double transition_weights[8];  // filled for the first cell, read by nothing
};

// The process-wide record, every field of it in the library's own order. Each figure of the
// analysis is kept, also those that no frame, getter or report reads (marked below): they are
// part of the record's contents all the same.
struct EngineState {
    char* sequence;  // kSequenceBufferBytes bytes, upper-case letters then a NUL
    uint64_t length;
    char* header;  // the genome's name, read by nothing
    double gc_content;
    double purine_fraction;      // read by nothing
    double pyrimidine_fraction;  // read by nothing
    double at_content;
    double entropy;  // bits
    double tetramer_diversity;
    double transition[4][4];  // [base][following base], code order A, C, G, T
    uint32_t tetramer_counts[256];
    uint32_t codon_counts[64];
    double autocorrelation[32];  // entry k holds lag k + 1
    double melting_temp;         // degrees Celsius
    double free_energy;          // kcal/mol
    uint64_t sequence_hash;      // read by nothing
    int32_t points_per_frame;
    int32_t max_cells;
    int32_t window_size;
    int32_t geometry_count;
    double core_radius;
    double strand_separation;
    float codon_colors[64][3];  // hue in degrees, saturation, value
    int32_t tetramer_dims[256];
    Cell* cells;          // max_cells records
    int32_t initialized;  // 1 while a genome serves frames; read by nothing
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

// fasta_loader.cpp: 0 with the genome in *genome, or -1 with nothing held and an "Error: " line
// where the file could not be opened or read or is compressed. Reading stops at kMaxBases bases.
// The kernels are those of level, which must be available; counts, unless null, is fed every
// stretch of letters as it is stored.
int32_t load_fasta(SimdLevel level, const char* fasta_path, LoadedGenome* genome, GenomeCounts* counts);
void free_loaded_genome(LoadedGenome* genome);

// genome_analysis.cpp: every figure, parameter and table from the sequence held, with the passes
// over the letters begun in counts (and perhaps fed part of the sequence already), then the
// report. Nothing happens without a sequence.
void analyze_genome(EngineState* state, GenomeCounts* counts);

// derived_tables.cpp
// The matrix from the adjacent pairs, which the tetramer counts already hold.
void build_transition_matrix(EngineState* state);
// The autocorrelation from the lag matches, which counts finishes.
void build_autocorrelation(EngineState* state, GenomeCounts* counts);
void build_codon_colors(EngineState* state);
void build_tetramer_dims(EngineState* state);

// frame_generation.cpp: the body of get_frame_data for a given record.
int32_t generate_frame(const EngineState* state, int32_t cell_index, int32_t start, FrameVertex* strand1,
                       FrameVertex* strand2);

#endif  // VELKOR_ENGINE_STATE_H
