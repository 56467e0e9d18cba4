// Both CSV lines of one index at once, for the points generation makes: their numbers rounded two
// at a time in SSE2 registers and their digits made for two numbers per step.
#pragma once

#include <cstddef>
#include <cstring>

#include "spiral_state.h"

// Strand 2 normally shares z, phase, amplitude, geometry and base with strand 1, and then its line
// ends in the same text from z on, which both writers copy. The bits are compared, so -0.0 and NaN
// payloads are formatted on their own; the three doubles in one comparison, as they lie together.
static_assert(offsetof(SpiralPoint, phase) == offsetof(SpiralPoint, z) + sizeof(double) &&
                  offsetof(SpiralPoint, amplitude) == offsetof(SpiralPoint, z) + 2 * sizeof(double),
              "z, phase and amplitude are compared as one run of bytes");
[[gnu::always_inline]] inline bool same_tail(const SpiralPoint& a, const SpiralPoint& b) {
    return memcmp(&a.z, &b.z, 3 * sizeof(double)) == 0 && a.geometry == b.geometry && a.base == b.base;
}

// Room the two lines take at most, scratch bytes past their end included.
constexpr size_t kLinePairRoom = 512;

// Text of the index column (24 bytes readable) and of the geometry name (16 bytes readable),
// each with its length.
struct LinePairText {
    const char* index;
    size_t index_length;
    const char* name;
    size_t name_length;  // below 16
};

// Writes "1,..." for first and "2,..." for second at out (kLinePairRoom bytes of room), as
// SPIRAL_CSV_LINE prints them, and returns the end. Returns null,
// with only scratch written, where the quick rounding cannot prove its digits, a number is out of
// its range, or strand 2's fields from z on differ from strand 1's; the plain writer then takes the
// pair. Always null where SSE2 is not there.
char* write_line_pair(char* out, const LinePairText& text, const SpiralPoint& first,
                      const SpiralPoint& second);
