#include "csv_line_pair.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>

namespace {

constexpr uint64_t kZeroDigits = 0x3030303030303030ull;

// Two numbers of a "%.6f" column: each |value| 10^6, rounded in double, then to the nearest
// integer with ties to even by adding 2^52 (from there on the doubles are the integers, which
// stand in the low bits). The product is the exact one rounded once; below 2^51 every
// half-integer is a double and rounding is monotonic, so the product lies on the same side of
// each half-integer as the exact value or on it: unless it is itself a half-integer, both round to
// the same integer, the one printf writes. A half-integer is marked uncertain, as is a product
// from 2^51 on, an infinity or a NaN.
struct RoundedPair {
    __m128i q;      // the two integers, in 64-bit lanes
    int uncertain;  // one bit per lane, as the rest
    int below_1e7;  // q < 10^7: one whole digit where q < 10^8
    int below_1e8;  // q < 10^8: at most two whole digits
    int negative;   // the sign bit, which printf writes even for a value rounded to zero
};

[[gnu::always_inline]] inline RoundedPair round_pair(__m128d value) {
    const __m128d magnitude_bits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d shift = _mm_set1_pd(0x1.0p52);
    __m128d scaled = _mm_mul_pd(_mm_and_pd(value, magnitude_bits), _mm_set1_pd(1e6));
    __m128d shifted = _mm_add_pd(scaled, shift);
    __m128d nearest = _mm_sub_pd(shifted, shift);
    __m128d rest = _mm_and_pd(_mm_sub_pd(scaled, nearest), magnitude_bits);  // exact, at most 0.5
    __m128d uncertain =
        _mm_or_pd(_mm_cmpnlt_pd(scaled, _mm_set1_pd(0x1.0p51)), _mm_cmpeq_pd(rest, _mm_set1_pd(0.5)));
    RoundedPair r;
    r.q = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(shift));
    r.uncertain = _mm_movemask_pd(uncertain);
    r.below_1e7 = _mm_movemask_pd(_mm_cmplt_pd(nearest, _mm_set1_pd(1e7)));
    r.below_1e8 = _mm_movemask_pd(_mm_cmplt_pd(nearest, _mm_set1_pd(1e8)));
    r.negative = _mm_movemask_pd(value);
    return r;
}

// A multiplier the compiler must not turn into shifts and adds: one multiplication is fewer
// instructions than the five or six it would make of it.
[[gnu::always_inline]] inline __m128i opaque(__m128i v) {
    asm("" : "+x"(v));
    return v;
}

// The eight digits, zero-padded, of each value below 10^8 in the two 64-bit lanes, as ASCII with
// the first digit in the lane's lowest byte: halves of four digits, pairs, single digits, each
// step a multiplication that divides all lanes at once (exact quotients in these ranges: 2^45 /
// 0xD1B71759 for 10^4 below 2^32, 5243 / 2^19 for 100 below 10^4, 6554 / 2^16 for 10 below 100).
[[gnu::always_inline]] inline __m128i eight_digits_of_two(__m128i values) {
    __m128i high = _mm_srli_epi64(_mm_mul_epu32(values, _mm_set1_epi64x(0xD1B71759)), 45);
    __m128i low = _mm_sub_epi64(values, _mm_mul_epu32(high, opaque(_mm_set1_epi64x(10000))));
    __m128i fours = _mm_or_si128(high, _mm_slli_epi64(low, 32));  // 32-bit lanes
    __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
    __m128i below = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, opaque(_mm_set1_epi16(100))));
    __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(below, 16));  // 16-bit lanes
    __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    // tens + ((pairs - 10 tens) << 8), the ones in the upper byte of each pair
    __m128i digits =
        _mm_sub_epi16(_mm_slli_epi16(pairs, 8), _mm_mullo_epi16(tens, opaque(_mm_set1_epi16(2559))));
    return _mm_add_epi8(digits, _mm_set1_epi8('0'));
}

[[gnu::always_inline]] inline uint64_t low_lane(__m128i v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(v));
}

[[gnu::always_inline]] inline uint64_t high_lane(__m128i v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// A number below 100 from its eight digits (two whole, six after the point) and its sign; with
// one_whole its first digit, a zero, is left out. The last eight bytes of the text are always the
// second digit, the point and the six decimals: the first digit is stored before them, and
// overwritten by them where it is left out. Nine bytes may be stored.
[[gnu::always_inline]] inline char* put_fixed(char* out, uint64_t digits, bool negative, bool one_whole) {
    *out = '-';
    out += negative ? 1 : 0;
    *out = static_cast<char>(digits);
    uint64_t last_eight = (digits & ~uint64_t{0xFFFF}) | ((digits >> 8) & 0xFF) | (uint64_t{'.'} << 8);
    out += one_whole ? 0 : 1;
    memcpy(out, &last_eight, sizeof last_eight);
    return out + 8;
}

// A number from 100 on: the digits of q / 10^8 (not zero) without their leading zeros, then the
// eight of q mod 10^8 with the point after the first two.
[[gnu::always_inline]] inline char* put_large_fixed(char* out, uint64_t high_digits, uint64_t low_digits,
                                                    bool negative) {
    *out = '-';
    out += negative ? 1 : 0;
    int leading = __builtin_ctzll(high_digits - kZeroDigits) / 8;
    uint64_t text = high_digits >> (8 * leading);
    memcpy(out, &text, sizeof text);
    return put_fixed(out + 8 - leading, low_digits, false, false);
}

// "%.6e" from the eight digits of its seven significant ones and an exponent below 100 in magnitude.
[[gnu::always_inline]] inline char* put_scientific(char* out, uint64_t digits, bool negative, int exponent) {
    out = put_fixed(out, digits, negative, true);
    uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
    uint32_t text = 'e' | (static_cast<uint32_t>(exponent < 0 ? '-' : '+') << 8) |
                    ((uint32_t{'0'} + magnitude / 10) << 16) | ((uint32_t{'0'} + magnitude % 10) << 24);
    memcpy(out, &text, sizeof text);
    return out + 4;
}

// The seven significant digits of "%.6e" and its decimal exponent, rounded as printf rounds, as
// the quick path of format_sci6 finds them: the value scaled by 10^k for the decimal exponent
// that its binary one suggests, which is right or one too small, and by 10^(k - 1) beside it, each
// product rounded as in round_pair. False, as there, where the exact path has to decide.
constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

[[gnu::always_inline]] inline bool round_scientific(double value, uint64_t* digits, int* exponent) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // floor((biased - 1023) log10 2), the same as format_sci6's estimate for every exponent here
    int decimal = ((biased - 1023) * 78913) >> 18;
    int k = 6 - decimal;
    // Zeros, subnormals and values from 2^52 on (infinities and NaNs too) go the plain way.
    if (biased == 0 || biased >= 1075 || k < 1 || k > 22) {
        return false;
    }
    const __m128d magnitude_bits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d shift = _mm_set1_pd(0x1.0p52);
    // 10^k is an exact double up to 10^22, so each product is the exact one rounded once.
    __m128d scaled =
        _mm_mul_pd(_mm_and_pd(_mm_set1_pd(value), magnitude_bits), _mm_loadu_pd(&kPowersOfTen[k - 1]));
    __m128d shifted = _mm_add_pd(scaled, shift);
    __m128d rest = _mm_and_pd(_mm_sub_pd(scaled, _mm_sub_pd(shifted, shift)), magnitude_bits);
    int uncertain = _mm_movemask_pd(
        _mm_or_pd(_mm_cmpnlt_pd(scaled, _mm_set1_pd(0x1.0p51)), _mm_cmpeq_pd(rest, _mm_set1_pd(0.5))));
    __m128i q = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(shift));
    uint64_t q_next = low_lane(q);
    uint64_t q_here = high_lane(q);
    bool step = q_here >= 10000000;
    uint64_t chosen = step ? q_next : q_here;
    *digits = chosen;
    *exponent = decimal + (step ? 1 : 0);
    return (uncertain & 2) == 0 && (!step || (uncertain & 1) == 0) && chosen >= 1000000 && chosen < 10000000;
}

// "S,index,x,y" for strand digit S.
[[gnu::always_inline]] inline char* put_head(char* out, char strand, const LinePairText& text, __m128i digits,
                                             const RoundedPair& xy) {
    out[0] = strand;
    out[1] = ',';
    memcpy(out + 2, text.index, 24);
    out += 2 + text.index_length;
    *out++ = ',';
    out = put_fixed(out, low_lane(digits), (xy.negative & 1) != 0, (xy.below_1e7 & 1) != 0);
    *out++ = ',';
    return put_fixed(out, high_lane(digits), (xy.negative & 2) != 0, (xy.below_1e7 & 2) != 0);
}

}  // namespace

char* write_line_pair(char* out, const LinePairText& text, const SpiralPoint& first,
                      const SpiralPoint& second) {
    uint64_t amplitude_digits = 0;
    int exponent = 0;
    if (!same_tail(first, second) || first.geometry < 0 || first.geometry > 9 || text.name_length >= 16 ||
        !round_scientific(first.amplitude, &amplitude_digits, &exponent) || exponent <= -100 ||
        exponent >= 100) {
        return nullptr;
    }
    RoundedPair xy1 = round_pair(_mm_loadu_pd(&first.x));
    RoundedPair zp = round_pair(_mm_loadu_pd(&first.z));
    RoundedPair xy2 = round_pair(_mm_loadu_pd(&second.x));
    // x, y and z below 100, the phase below 10^8.
    uint64_t phase_q = high_lane(zp.q);
    if ((xy1.uncertain | zp.uncertain | xy2.uncertain) != 0 || xy1.below_1e8 != 3 || xy2.below_1e8 != 3 ||
        (zp.below_1e8 & 1) == 0 || phase_q >= 100000000000000) {
        return nullptr;
    }
    uint64_t phase_high = phase_q / 100000000;
    uint64_t phase_low = phase_q - phase_high * 100000000;
    __m128i digits1 = eight_digits_of_two(xy1.q);
    __m128i digits2 = eight_digits_of_two(xy2.q);
    __m128i z_phase =
        eight_digits_of_two(_mm_unpacklo_epi64(zp.q, _mm_cvtsi64_si128(static_cast<int64_t>(phase_low))));
    __m128i amplitude_phase =
        eight_digits_of_two(_mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(amplitude_digits)),
                                               _mm_cvtsi64_si128(static_cast<int64_t>(phase_high))));
    // ",z,phase,amplitude,dimension,base,geometry\n" of strand 1, at most 63 bytes.
    char* tail = put_head(out, '1', text, digits1, xy1);
    char* p = tail;
    *p++ = ',';
    p = put_fixed(p, low_lane(z_phase), (zp.negative & 1) != 0, (zp.below_1e7 & 1) != 0);
    *p++ = ',';
    if (phase_high == 0) {
        p = put_fixed(p, high_lane(z_phase), (zp.negative & 2) != 0, phase_low < 10000000);
    } else {
        p = put_large_fixed(p, high_lane(amplitude_phase), high_lane(z_phase), (zp.negative & 2) != 0);
    }
    *p++ = ',';
    p = put_scientific(p, low_lane(amplitude_phase), std::signbit(first.amplitude), exponent);
    uint32_t fields = ',' | (static_cast<uint32_t>('0' + first.geometry) << 8) | (uint32_t{','} << 16) |
                      (static_cast<uint32_t>(static_cast<unsigned char>(first.base)) << 24);
    memcpy(p, &fields, sizeof fields);
    p[4] = ',';
    memcpy(p + 5, text.name, 16);
    p += 5 + text.name_length;
    *p++ = '\n';
    size_t tail_length = static_cast<size_t>(p - tail);
    // Strand 2's line ends in the same text: 64 bytes are copied, the rest of them scratch.
    out = put_head(p, '2', text, digits2, xy2);
    char copy[64];
    memcpy(copy, tail, sizeof copy);
    memcpy(out, copy, sizeof copy);
    return out + tail_length;
}

#else

char* write_line_pair(char*, const LinePairText&, const SpiralPoint&, const SpiralPoint&) {
    return nullptr;
}

#endif
