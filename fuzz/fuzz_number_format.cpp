// The CSV file's number formatters against snprintf: "%.6f", "%.6e", "%zu" and "%d" of values
// made from the input, eight bytes each.
#include <math.h>
#include <string.h>

#include "fuzz_support.h"
#include "number_format.h"

namespace {

constexpr size_t kMaxInput = 128;  // sixteen words, 48 doubles, a few dozen snprintf calls

void check_double(double value) {
    char expected[512];
    char actual[kMaxNumberText];
    int n = snprintf(expected, sizeof expected, "%.6f", value);
    FUZZ_CHECK(n > 0 && static_cast<size_t>(n) < sizeof expected);
    char* end = format_fixed6(actual, value);
    FUZZ_CHECK(end - actual == n && memcmp(actual, expected, static_cast<size_t>(n)) == 0);
    n = snprintf(expected, sizeof expected, "%.6e", value);
    end = format_sci6(actual, value);
    FUZZ_CHECK(end - actual == n && memcmp(actual, expected, static_cast<size_t>(n)) == 0);
}

void check_integers(uint64_t word) {
    char expected[32];
    char actual[kMaxNumberText];
    int n = snprintf(expected, sizeof expected, "%zu", static_cast<size_t>(word));
    char* end = format_u64(actual, word);
    FUZZ_CHECK(end - actual == n && memcmp(actual, expected, static_cast<size_t>(n)) == 0);
    int32_t small = static_cast<int32_t>(static_cast<uint32_t>(word));
    n = snprintf(expected, sizeof expected, "%d", small);
    end = format_i32(actual, small);
    FUZZ_CHECK(end - actual == n && memcmp(actual, expected, static_cast<size_t>(n)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    for (size_t at = 0; at < size; at += 8) {
        uint64_t word = 0;
        memcpy(&word, data + at, size - at < 8 ? size - at : 8);
        check_integers(word);
        // The bits as they are: every exponent alike, most far outside what the CSV holds.
        double raw;
        memcpy(&raw, &word, sizeof raw);
        check_double(raw);
        // The same fraction and sign with a binary exponent from -64 to 63, where both quick
        // paths decide and their rounding is at stake.
        uint64_t exponent = 1023 - 64 + ((word >> 52) & 127);
        uint64_t near_bits = (word & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
        double near;
        memcpy(&near, &near_bits, sizeof near);
        check_double(near);
        // A short integer over a power of two: values with few binary digits, which land on the
        // ties of the decimal rounding (k / 128 times 10^6 is a half-integer for odd k).
        int32_t numerator = static_cast<int32_t>(static_cast<uint32_t>(word >> 8));
        check_double(ldexp(static_cast<double>(numerator), -static_cast<int>(word & 63)));
    }
    return 0;
}
