// The CSV writer's line pair against snprintf: both lines of an index, from two points made of the
// input, must be what one fprintf per line writes, wherever write_line_pair takes the pair. It
// may decline a pair (the plain writer then takes it), but never write past its room or read
// past the texts it is given: each is exactly as large as promised, so AddressSanitizer sees it.
#include <math.h>
#include <string.h>

#include <string>

#include "csv_line_pair.h"
#include "fuzz_points.h"
#include "fuzz_support.h"
#include "geometry.h"
#include "printf_lines.h"

namespace {

// an index, the byte of choices, five doubles and a base of strand 1, two (or five) of strand 2
constexpr size_t kMaxInput = 8 * 11 + 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    FuzzReader in{data, size, 0};
    uint64_t index_word = in.word();
    SpiralPoint first;
    SpiralPoint second;
    uint8_t choices = read_point_pair(&in, &first, &second);
    // Mostly an index as a CSV has them, sometimes any 64-bit one.
    size_t index =
        (choices & 1) != 0 ? static_cast<size_t>(index_word) : static_cast<size_t>(index_word >> 40);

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
