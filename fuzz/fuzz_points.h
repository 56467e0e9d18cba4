// Points for the CSV targets, made of the input: doubles of the kinds where the columns' quick
// rounding is at stake, and pairs of points as generation makes them.
#ifndef HELIX_FUZZ_POINTS_H
#define HELIX_FUZZ_POINTS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "spiral_state.h"

struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at;

    uint64_t word() {
        uint64_t w = 0;
        size_t n = size - at < 8 ? size - at : 8;
        memcpy(&w, data + at, n);
        at += n;
        return w;
    }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// A double from eight bytes, of a kind picked by its lowest three bits: the bits as they are
// (1 in 8); the fraction and sign with a binary exponent from low to high, the range the column
// holds and a step past it (5 in 8); a short integer over a power of two, whose decimal rounding
// is a tie (k / 128 times 10^6 is a half-integer for odd k); the double nearest a decimal tie.
inline double value_of(uint64_t w, int low, int high) {
    double v;
    switch (w & 7) {
        case 0:
            memcpy(&v, &w, sizeof v);
            return v;
        case 6: {
            int32_t numerator = static_cast<int32_t>(static_cast<int16_t>(w >> 8));
            return ldexp(static_cast<double>(numerator), -static_cast<int>((w >> 3) & 15));
        }
        case 7: {
            int32_t millionths = static_cast<int32_t>(static_cast<uint32_t>(w >> 8));
            return (static_cast<double>(millionths) + 0.5) / 1e6;
        }
        default: {
            uint64_t span = static_cast<uint64_t>(high - low + 1);
            uint64_t exponent = static_cast<uint64_t>(1023 + low) + ((w >> 52) & 2047) % span;
            uint64_t bits = (w & 0x800FFFFFFFFFFFF8ull) | (exponent << 52);
            memcpy(&v, &bits, sizeof v);
            return v;
        }
    }
}

// Coordinates below 100, a phase below 10^8, an amplitude of decimal exponent -16 to 5.
inline double coordinate(uint64_t w) {
    return value_of(w, -24, 7);
}
inline double phase(uint64_t w) {
    return value_of(w, -24, 27);
}
inline double amplitude(uint64_t w) {
    return value_of(w, -56, 20);
}

// A pair of points of one index: a byte of choices, strand 1's five doubles and base, strand 2's x
// and y. Strand 2 shares the columns from z on, as generation makes it, but for 2 in 16 pairs.
// Returns the choices byte.
inline uint8_t read_point_pair(FuzzReader* in, SpiralPoint* first, SpiralPoint* second) {
    uint8_t choices = in->byte();
    *first = SpiralPoint{};
    first->x = coordinate(in->word());
    first->y = coordinate(in->word());
    first->z = coordinate(in->word());
    first->phase = phase(in->word());
    first->amplitude = amplitude(in->word());
    first->geometry = static_cast<int32_t>((choices >> 1) & 7);
    first->base = static_cast<char>(in->byte());
    *second = *first;
    second->x = coordinate(in->word());
    second->y = coordinate(in->word());
    uint8_t strand2_kind = static_cast<uint8_t>(choices >> 4);
    if (strand2_kind == 15) {
        second->z = coordinate(in->word());
        second->phase = phase(in->word());
        second->amplitude = amplitude(in->word());
    }
    if (strand2_kind == 14) {
        second->base = static_cast<char>(first->base ^ 1);
    }
    return choices;
}

#endif  // HELIX_FUZZ_POINTS_H
