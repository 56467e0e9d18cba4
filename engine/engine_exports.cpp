// The seven exports and the engine's lifecycle: one record per loaded library, filled by
// init_engine and released by cleanup_engine.
#include <stdio.h>
#include <stdlib.h>

#include "engine_state.h"
#include "genome_counts.h"

namespace {

// All zero at load; the library runs no code of its own until init_engine.
EngineState g_engine;

void activate_first_cell(EngineState* state) {
    Cell* cell = &state->cells[0];
    cell->active = 1;
    // Column 0 of the transition matrix for rows 0 to 3, then column 1.
    for (int i = 0; i < 8; ++i) {
        cell->transition_weights[i] = state->transition[i % 4][i / 4];
    }
}

int32_t finish_init(int32_t result) {
    fflush(stdout);  // the host sees the whole report when the call returns
    return result;
}

}  // namespace

// ─── lifecycle ───────────────────────────────────────────────────────────────

int32_t init_engine_state(EngineState* state, const char* fasta_path) {
    // The passes over the letters run while the file is read, each stretch while it is still in
    // the caches. They hold about 21 KiB: from the heap, so that a host thread's small stack will do.
    SimdLevel level = best_simd_level();
    GenomeCounts* counts = create_genome_counts(level);
    if (counts == nullptr) {
        return finish_init(-1);
    }
    LoadedGenome genome;
    if (load_fasta(level, fasta_path, &genome, counts) != 0) {
        free_genome_counts(counts);
        return finish_init(-1);
    }
    if (genome.length == 0) {
        fprintf(stderr, "Error: No sequence data in %s\n", fasta_path);
        free_loaded_genome(&genome);
        free_genome_counts(counts);
        return finish_init(-1);
    }

    // The new engine is built aside and takes the place of the earlier one only when all of it
    // exists: whatever fails leaves the earlier genome serving frames, every getter unchanged.
    EngineState fresh = *state;
    fresh.sequence = genome.sequence;
    fresh.length = genome.length;
    fresh.header = genome.header;
    fresh.cells = nullptr;
    analyze_genome(&fresh, counts);
    free_genome_counts(counts);
    fresh.cells = static_cast<Cell*>(calloc(static_cast<size_t>(fresh.max_cells), sizeof(Cell)));
    if (fresh.cells == nullptr) {
        free_loaded_genome(&genome);
        return finish_init(-1);
    }

    cleanup_engine_state(state);
    *state = fresh;
    activate_first_cell(state);
    state->initialized = 1;
    printf("\nVelkor initialized: %zu bases (TRUE 100%% FASTA-GENERATED)\n",
           static_cast<size_t>(state->length));
    return finish_init(0);
}

void cleanup_engine_state(EngineState* state) {
    free(state->sequence);
    free(state->header);
    free(state->cells);
    state->sequence = nullptr;
    state->header = nullptr;
    state->cells = nullptr;
    state->length = 0;
    state->initialized = 0;
}

// ─── exports ─────────────────────────────────────────────────────────────────

int32_t init_engine(const char* fasta_path) {
    return init_engine_state(&g_engine, fasta_path);
}

int32_t get_frame_data(int32_t cell_index, int32_t start, FrameVertex* strand1, FrameVertex* strand2) {
    if (strand1 == nullptr || strand2 == nullptr) {
        return -1;
    }
    return generate_frame(&g_engine, cell_index, start, strand1, strand2);
}

int32_t get_genome_length(void) {
    return static_cast<int32_t>(g_engine.length);
}

int32_t get_points_per_frame(void) {
    return g_engine.points_per_frame;
}

int32_t get_max_cells(void) {
    return g_engine.max_cells;
}

double get_core_radius(void) {
    return g_engine.core_radius;
}

void cleanup_engine(void) {
    cleanup_engine_state(&g_engine);
}
