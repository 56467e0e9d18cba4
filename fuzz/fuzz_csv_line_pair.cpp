// The CSV writer's line pair against snprintf: both lines of an index, from two points made of the
// input, must be what one fprintf per line writes, wherever write_line_pair takes the pair. It
// may decline a pair (the plain writer then takes it), but never write past its room or read
// past the texts it is given: each is exactly as large as promised, so AddressSanitizer sees it.
#include <math.h>
#include <string.h>

#include <string>

#include "csv_line_pair.h"
#include "fuzz_support.h"
#include "geometry.h"
#include "printf_lines.h"

namespace {

// index, five doubles of strand 1, two (or five) of strand 2, and the byte of choices
constexpr size_t kMaxInput = 8 * 11 + 4;

struct Reader {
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
double value_of(uint64_t w, int low, int high) {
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
double coordinate(uint64_t w) {
    return value_of(w, -24, 7);
}
double phase(uint64_t w) {
    return value_of(w, -24, 27);
}
double amplitude(uint64_t w) {
    return value_of(w, -56, 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    Reader in{data, size, 0};
    uint8_t choices = in.byte();
    uint64_t index_word = in.word();
    // Mostly an index as a CSV has them, sometimes any 64-bit one.
    size_t index =
        (choices & 1) != 0 ? static_cast<size_t>(index_word) : static_cast<size_t>(index_word >> 40);
    SpiralPoint first{};
    first.x = coordinate(in.word());
    first.y = coordinate(in.word());
    first.z = coordinate(in.word());
    first.phase = phase(in.word());
    first.amplitude = amplitude(in.word());
    first.geometry = static_cast<int32_t>((choices >> 1) & 7);
    first.base = static_cast<char>(in.byte());
    // Strand 2 shares the columns from z on, as generation makes it, but for 2 in 16 inputs.
    SpiralPoint second = first;
    second.x = coordinate(in.word());
    second.y = coordinate(in.word());
    uint8_t strand2_kind = static_cast<uint8_t>(choices >> 4);
    if (strand2_kind == 15) {
        second.z = coordinate(in.word());
        second.phase = phase(in.word());
        second.amplitude = amplitude(in.word());
    }
    if (strand2_kind == 14) {
        second.base = static_cast<char>(first.base ^ 1);
    }

    char index_text[24] = {};
    int index_length = snprintf(index_text, sizeof index_text, "%zu", index);
    const char* name = kGeometries[first.geometry].name;
    size_t name_length = strlen(name);
    FUZZ_CHECK(name_length < 16);
    char name_text[16] = {};
    memcpy(name_text, name, name_length);

    char out[kLinePairRoom];
    char* end = write_line_pair(
        out, LinePairText{index_text, static_cast<size_t>(index_length), name_text, name_length}, first,
        second);
    if (end == nullptr) {
        return 0;
    }
    FUZZ_CHECK(end > out && end <= out + kLinePairRoom);
    const std::string expected = printf_pair(index, first, second);
    FUZZ_CHECK(static_cast<size_t>(end - out) == expected.size());
    FUZZ_CHECK(memcmp(out, expected.data(), expected.size()) == 0);
    return 0;
}
