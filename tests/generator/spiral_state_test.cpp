#include "spiral_state.h"

#include <cstdint>

#include <gtest/gtest.h>

// Each state made is released again; a refused one is null, which the release ignores.
TEST(CreateSpiralState, Capacities) {
    struct Case {
        const char* what;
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
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SpiralState* state = create_spiral_state(c.capacity);
        EXPECT_EQ(c.created, state != nullptr);
        if (state != nullptr) {
            EXPECT_EQ(c.capacity, state->capacity);
            EXPECT_EQ(0u, state->count);
            EXPECT_NE(nullptr, state->strand1);
            EXPECT_NE(nullptr, state->strand2);
        }
        free_spiral_state(state);  // null for the refused ones, which release must take as well
    }
}

// Only the points a run makes are allocated; a count that cannot even be sized stays refused.
TEST(NeededCapacity, PointsTheRunMakes) {
    struct Case {
        const char* what;
        size_t requested;
        size_t genome_length;
        size_t expected;
    };
    const size_t kNegativeFive = static_cast<size_t>(static_cast<int64_t>(-5));
    const size_t kLargestSized = SIZE_MAX / sizeof(SpiralPoint);
    const Case kCases[] = {
        {"fewer points than bases", 100, 48502, 100},
        {"as many points as bases", 48502, 48502, 48502},
        {"a billion points of lambda", 1000000000, 48502, 48502},
        {"no bases", 8000, 0, 0},
        {"no points", 0, 48502, 0},
        {"the largest count that can be sized", kLargestSized, 48502, 48502},
        {"one more cannot be sized", kLargestSized + 1, 48502, kLargestSized + 1},
        {"a count of -5", kNegativeFive, 48502, kNegativeFive},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, needed_capacity(c.requested, c.genome_length));
    }
    EXPECT_EQ(nullptr, create_spiral_state(needed_capacity(kNegativeFive, 48502)));
}
