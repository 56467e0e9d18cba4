// Both CSV lines of one index at once, for the points generation makes: their numbers rounded two
// at a time in SSE2 registers and their digits made for two numbers per step.
#pragma once

#include <cstddef>

#include "spiral_state.h"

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
// "%d,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n" writes them, and returns the end. Returns null,
// with only scratch written, where the quick rounding cannot prove its digits, a number is out of
// its range, or strand 2's fields from z on differ from strand 1's; the plain writer then takes the
// pair. Always null where SSE2 is not there.
char* write_line_pair(char* out, const LinePairText& text, const SpiralPoint& first,
                      const SpiralPoint& second);
