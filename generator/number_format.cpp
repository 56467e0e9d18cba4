#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Both formatters scale the exact binary value m * 2^e by a power of ten and round the result
// half to even, as printf does in the default rounding mode: in double where that provably gives
// the same integer, in 128-bit integers otherwise; values outside the ranges handled here go to
// snprintf itself.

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

struct Pow10Doubles {
    double values[kMaxPow10 + 1];
};

constexpr Pow10Doubles make_pow10_doubles() {
    Pow10Doubles table{};
    double p = 1.0;
    for (int k = 0; k <= kMaxPow10; ++k) {
        table.values[k] = p;  // every step exact: 10^22 < 2^53 * 2^22
        p *= 10.0;
    }
    return table;
}

constexpr Pow10Doubles kPow10Doubles = make_pow10_doubles();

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

// The quick path of both formatters. y is an exact product X rounded once to a double. Below
// 2^51 every half-integer is a double, and rounding is monotonic, so y lies on the same side of
// each half-integer as X or on it: unless y is itself a half-integer, X and y round to the same
// integer. When y is one, X may be a tie or next to one, and the caller takes the exact path.
bool round_scaled_quickly(double y, uint64_t* q) {
    if (!(y < 0x1.0p51)) {
        return false;
    }
    int64_t whole = static_cast<int64_t>(y);           // signed conversions are single instructions
    double fraction = y - static_cast<double>(whole);  // exact
    if (fraction == 0.5) {
        return false;
    }
    *q = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    return true;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The eight decimal digits of value < 10^8 as ASCII, the first digit in the lowest byte: both
// halves of four digits, then their pairs, then single digits, each step a multiplication that
// divides every lane at once (10486 / 2^20 and 103 / 2^10 are exact quotients in these ranges).
uint64_t eight_digits(uint32_t value) {
    uint64_t merged = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
    uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F0000007Full;
    uint64_t pairs = ((merged - 100 * hundreds) << 16) + hundreds;
    uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    uint64_t digits = tens + ((pairs - 10 * tens) << 8);
    return digits + 0x3030303030303030ull;
}

// Exactly six digits of value < 10^6. Eight bytes are stored: the last two are scratch for the
// text that follows.
char* write_six_digits(char* out, uint32_t value) {
    uint64_t text = eight_digits(value * 100);
    memcpy(out, &text, sizeof text);
    return out + 6;
}

// The n digits of value, 1 <= n <= 8, value < 10^n; eight bytes are stored.
char* write_digits(char* out, uint32_t value, int n) {
    uint64_t text = eight_digits(value) >> (8 * (8 - n));
    memcpy(out, &text, sizeof text);
    return out + n;
}
#else
// Exactly six digits of value < 10^6, two at a time.
char* write_six_digits(char* out, uint32_t value) {
    uint32_t high = value / 10000;
    uint32_t rest = value - high * 10000;
    uint32_t middle = rest / 100;
    memcpy(out, kDigitPairs + 2 * high, 2);
    memcpy(out + 2, kDigitPairs + 2 * middle, 2);
    memcpy(out + 4, kDigitPairs + 2 * (rest - middle * 100), 2);
    return out + 6;
}
#endif

char* fallback(char* out, const char* format, double value) {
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

char* format_u64(char* out, uint64_t value) {
    char* end = out + decimal_digits(value);
    char* p = end;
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

char* format_i32(char* out, int32_t value) {
    if (value < 0) {
        *out++ = '-';
        return format_u64(out, static_cast<uint64_t>(-static_cast<int64_t>(value)));
    }
    return format_u64(out, static_cast<uint64_t>(value));
}

namespace {

// q = the value times 10^6, rounded: the digits of "%.6f", with the sign taken from negative.
char* write_fixed6(char* out, bool negative, uint64_t q) {
    // The sign without a branch: coordinates take either sign at random. printf keeps the sign
    // of a negative value that rounds to zero.
    *out = '-';
    out += negative ? 1 : 0;
    uint64_t whole = q / 1000000;
    if (whole < 100) {
        // Both digits of the pair are written; a single digit keeps only the second of them.
        size_t single = whole < 10 ? 1 : 0;
        memcpy(out, kDigitPairs + 2 * whole + single, 2);
        out += 2 - single;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    } else if (whole < 100000000) {
        out = write_digits(out, static_cast<uint32_t>(whole), decimal_digits(whole));
#endif
    } else {
        out = format_u64(out, whole);
    }
    *out++ = '.';
    return write_six_digits(out, static_cast<uint32_t>(q - whole * 1000000));
}

char* format_fixed6_exactly(char* out, double value) {
    Decomposed d = decompose(value);
    // Below 2^39 the scaled value stays under 2^59 and the integer arithmetic below is exact.
    if (d.special || d.exponent > 39 - 53) {
        return fallback(out, "%.6f", value);
    }
    return write_fixed6(out, d.negative, shift_round(static_cast<u128>(d.mantissa) * 1000000u, -d.exponent));
}

}  // namespace

char* format_fixed6(char* out, double value) {
    uint64_t q;
    // Infinities, NaNs and magnitudes from 2^51 / 10^6 on fail the quick test as well.
    if (!round_scaled_quickly(fabs(value) * 1e6, &q)) {
        return format_fixed6_exactly(out, value);
    }
    return write_fixed6(out, std::signbit(value), q);
}

char* format_sci6(char* out, double value) {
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
    double absolute = fabs(value);
    // Estimate the decimal exponent from the binary one, then correct it by the digit count.
    int bit_length = 64 - __builtin_clzll(d.mantissa);
    int decimal = static_cast<int>(static_cast<double>(d.exponent + bit_length - 1) * 0.30102999566398120);
    if (d.exponent + bit_length - 1 < 0) {
        decimal -= 1;  // the cast truncated toward zero
    }
    // The estimate is right or one too small; it is one too small exactly when the value scaled
    // for it rounds to eight digits. Both candidates are rounded, without a branch between them;
    // where either is uncertain, the loop below settles it exactly.
    uint64_t q = 0;
    int k = 6 - decimal;  // q = value * 10^k, rounded
    bool quick = false;
    if (k >= 1 && k <= kMaxPow10 && d.exponent < 0) {
        // 10^k is an exact double up to 10^22, so each product is the exact one rounded once.
        uint64_t q_here = 0;
        uint64_t q_next = 0;
        bool here = round_scaled_quickly(absolute * kPow10Doubles.values[k], &q_here);
        bool next = round_scaled_quickly(absolute * kPow10Doubles.values[k - 1], &q_next);
        bool step = q_here >= 10000000;
        q = step ? q_next : q_here;
        quick = here && (next || !step) && q >= 1000000 && q < 10000000;
        decimal += quick && step ? 1 : 0;
    }
    for (int attempt = 0; !quick && attempt < 3; ++attempt) {
        k = 6 - decimal;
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
    *out = '-';
    out += d.negative ? 1 : 0;
    *out++ = static_cast<char>('0' + q / 1000000);
    *out++ = '.';
    out = write_six_digits(out, static_cast<uint32_t>(q % 1000000));
    *out++ = 'e';
    *out++ = static_cast<char>('+' + (decimal < 0 ? 2 : 0));  // '-' is two after '+'
    int magnitude = decimal < 0 ? -decimal : decimal;
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    memcpy(out, kDigitPairs + 2 * magnitude, 2);
    return out + 2;
}
