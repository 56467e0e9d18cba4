// The two strands of the spiral: equal-capacity point arrays with one shared fill count.
#pragma once

#include <cstddef>
#include <cstdint>

struct SpiralPoint {
    double x;
    double y;
    double z;
    double phase;      // radians, not reduced modulo 2 pi
    double amplitude;  // signed D_n amplitude
    int32_t geometry;  // index 0 to 7 into kGeometries
    char base;         // upper-case base letter
};

struct SpiralState {
    SpiralPoint* strand1;  // owned, capacity points
    SpiralPoint* strand2;  // owned, capacity points
    size_t capacity;       // points each array holds
    size_t count;          // points filled in each array
};

// New state with both arrays of capacity points allocated (contents undefined), count 0; null on failure.
SpiralState* create_spiral_state(size_t capacity);

// The capacity a run needs for requested points of a genome of genome_length bases: only the
// points it will make, unless requested points could not even be sized (what a negative count
// becomes), which stays too large to create.
size_t needed_capacity(size_t requested, size_t genome_length);

// Releases both arrays and the record; null is ignored.
void free_spiral_state(SpiralState* state);
