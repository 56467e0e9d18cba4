#include "number_format.h"

#include <cstdio>
#include <cstring>

// Both formatters scale the exact binary value m * 2^e by a power of ten in 128-bit integers and
// round the result half to even, as printf does in the default rounding mode; values outside the
// ranges handled here go to snprintf itself.

namespace {

using u128 = unsigned __int128;

constexpr char kDigitPairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

constexpr int kMaxPow10 = 22;  // 10^22 < 2^74, so m * 10^22 < 2^127

constexpr u128 pow10(int k) {
    u128 p = 1;
    for (int i = 0; i < k; ++i) {
        p *= 10;
    }
    return p;
}

struct Pow10Table {
    u128 values[kMaxPow10 + 1];
};

constexpr Pow10Table make_pow10_table() {
    Pow10Table table{};
    for (int k = 0; k <= kMaxPow10; ++k) {
        table.values[k] = pow10(k);
    }
    return table;
}

constexpr Pow10Table kPow10 = make_pow10_table();

struct Decomposed {
    bool negative;
    bool special;  // infinity or NaN
    uint64_t mantissa;
    int exponent;  // value = mantissa * 2^exponent
};

Decomposed decompose(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    Decomposed d{};
    d.negative = (bits >> 63) != 0;
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        d.special = true;
    } else if (biased == 0) {
        d.mantissa = fraction;
        d.exponent = -1074;
    } else {
        d.mantissa = fraction | (uint64_t{1} << 52);
        d.exponent = biased - 1075;
    }
    return d;
}

// n * 2^-shift rounded half to even; shift > 0.
uint64_t shift_round(u128 n, int shift) {
    if (shift >= 128) {
        return 0;  // n < 2^127, so the value is below one half
    }
    u128 q = n >> shift;
    u128 rest = n - (q << shift);
    u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) {
        ++q;
    }
    return static_cast<uint64_t>(q);
}

// Writes exactly width digits of value, zero-padded; width is even.
char *write_fixed_digits(char *out, uint64_t value, int width) {
    for (int k = width - 2; k >= 0; k -= 2) {
        memcpy(out + k, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    return out + width;
}

char *fallback(char *out, const char *format, double value) {
    return out + snprintf(out, kMaxNumberText, format, value);
}

int decimal_digits(uint64_t value) {
    int n = 1;
    while (value >= 100) {
        value /= 100;
        n += 2;
    }
    return value >= 10 ? n + 1 : n;
}

}  // namespace

char *format_u64(char *out, uint64_t value) {
    char *end = out + decimal_digits(value);
    char *p = end;
    while (value >= 100) {
        p -= 2;
        memcpy(p, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        memcpy(p - 2, kDigitPairs + 2 * value, 2);
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char *format_i32(char *out, int32_t value) {
    if (value < 0) {
        *out++ = '-';
        return format_u64(out, static_cast<uint64_t>(-static_cast<int64_t>(value)));
    }
    return format_u64(out, static_cast<uint64_t>(value));
}

char *format_fixed6(char *out, double value) {
    Decomposed d = decompose(value);
    // Below 2^39 the scaled value stays under 2^59 and the integer arithmetic below is exact.
    if (d.special || d.exponent > 39 - 53) {
        return fallback(out, "%.6f", value);
    }
    uint64_t q = shift_round(static_cast<u128>(d.mantissa) * 1000000u, -d.exponent);
    if (d.negative) {
        *out++ = '-';  // printf keeps the sign of a negative value that rounds to zero
    }
    out = format_u64(out, q / 1000000);
    *out++ = '.';
    return write_fixed_digits(out, q % 1000000, 6);
}

char *format_sci6(char *out, double value) {
    Decomposed d = decompose(value);
    if (d.special) {
        return fallback(out, "%.6e", value);
    }
    if (d.mantissa == 0) {
        if (d.negative) {
            *out++ = '-';
        }
        memcpy(out, "0.000000e+00", 12);
        return out + 12;
    }
    // Estimate the decimal exponent from the binary one, then correct it by the digit count.
    int bit_length = 64 - __builtin_clzll(d.mantissa);
    int decimal = static_cast<int>(static_cast<double>(d.exponent + bit_length - 1) * 0.30102999566398120);
    if (d.exponent + bit_length - 1 < 0) {
        decimal -= 1;  // the cast truncated toward zero
    }
    uint64_t q = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int k = 6 - decimal;  // q = value * 10^k, rounded
        if (k < 0 || k > kMaxPow10 || d.exponent >= 0) {
            return fallback(out, "%.6e", value);
        }
        q = shift_round(static_cast<u128>(d.mantissa) * kPow10.values[k], -d.exponent);
        if (q >= 10000000) {
            ++decimal;
        } else if (q < 1000000) {
            --decimal;
        } else {
            break;
        }
    }
    if (q < 1000000 || q >= 10000000) {
        return fallback(out, "%.6e", value);
    }
    if (d.negative) {
        *out++ = '-';
    }
    *out++ = static_cast<char>('0' + q / 1000000);
    *out++ = '.';
    out = write_fixed_digits(out, q % 1000000, 6);
    *out++ = 'e';
    *out++ = decimal < 0 ? '-' : '+';
    int magnitude = decimal < 0 ? -decimal : decimal;
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    memcpy(out, kDigitPairs + 2 * magnitude, 2);
    return out + 2;
}
