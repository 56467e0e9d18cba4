#include "spiral_state.h"

#include <cstdint>

#include <gtest/gtest.h>

TEST(CreateSpiralState, Capacities) {
    struct Case {
        const char *what;
        size_t capacity;
        bool created;
    };
    static const Case kCases[] = {
        {"zero points", 0, true},
        {"a few points", 5, true},
        // What a count of -5 becomes: the byte size would wrap to a small allocation.
        {"near 2^64", static_cast<size_t>(static_cast<int64_t>(-5)), false},
        {"byte size just past the limit", SIZE_MAX / sizeof(SpiralPoint) + 1, false},
        {"larger than any memory", SIZE_MAX / sizeof(SpiralPoint), false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        SpiralState *state = create_spiral_state(c.capacity);
        EXPECT_EQ(c.created, state != nullptr);
        if (state != nullptr) {
            EXPECT_EQ(c.capacity, state->capacity);
            EXPECT_EQ(0u, state->count);
            EXPECT_NE(nullptr, state->strand1);
            EXPECT_NE(nullptr, state->strand2);
        }
        free_spiral_state(state);
    }
}

TEST(FreeSpiralState, NullIsIgnored) {
    free_spiral_state(nullptr);
}
