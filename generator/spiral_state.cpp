#include "spiral_state.h"

#include <cstdint>
#include <cstdlib>

namespace {

// One strand array; null when its byte size cannot be represented or obtained.
SpiralPoint* allocate_strand(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(SpiralPoint)) {
        return nullptr;  // a wrapped byte size would let generation write past the array
    }
    size_t bytes = capacity * sizeof(SpiralPoint);
    return static_cast<SpiralPoint*>(malloc(bytes > 0 ? bytes : 1));
}

}  // namespace

size_t needed_capacity(size_t requested, size_t genome_length) {
    if (requested > SIZE_MAX / sizeof(SpiralPoint)) {
        return requested;
    }
    return requested < genome_length ? requested : genome_length;
}

SpiralState* create_spiral_state(size_t capacity) {
    SpiralState* state = static_cast<SpiralState*>(malloc(sizeof(SpiralState)));
    if (state == nullptr) {
        return nullptr;
    }
    state->capacity = capacity;
    state->count = 0;
    state->strand1 = allocate_strand(capacity);
    state->strand2 = state->strand1 != nullptr ? allocate_strand(capacity) : nullptr;
    if (state->strand1 == nullptr || state->strand2 == nullptr) {
        free_spiral_state(state);
        return nullptr;
    }
    return state;
}

void free_spiral_state(SpiralState* state) {
    if (state == nullptr) {
        return;
    }
    free(state->strand1);
    free(state->strand2);
    free(state);
}
