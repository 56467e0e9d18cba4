#include "spiral_state.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t{1} << 21;

// Large arrays are filled once from start to end: whole 2 MiB pages take one fault where 4 KiB
// pages take 512. Only the aligned inside of the block is marked, so nothing beyond the array is
// touched; the kernel may ignore the advice, which changes nothing but the speed.
void prefer_huge_pages(void *block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) {
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)bytes;
#endif
}

// One strand array; null when its byte size cannot be represented or obtained.
SpiralPoint *allocate_strand(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(SpiralPoint)) {
        return nullptr;  // a wrapped byte size would let generation write past the array
    }
    size_t bytes = capacity * sizeof(SpiralPoint);
    void *block = malloc(bytes > 0 ? bytes : 1);
    if (block != nullptr && bytes >= 2 * kHugePage) {
        prefer_huge_pages(block, bytes);
    }
    return static_cast<SpiralPoint *>(block);
}

}  // namespace

SpiralState *create_spiral_state(size_t capacity) {
    SpiralState *state = static_cast<SpiralState *>(malloc(sizeof(SpiralState)));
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

void free_spiral_state(SpiralState *state) {
    if (state == nullptr) {
        return;
    }
    free(state->strand1);
    free(state->strand2);
    free(state);
}
