// The 128-bit kernels: sixteen characters, codes or positions at a time. WebAssembly builds them
// on its 128-bit SIMD through emscripten's SSE2 header; without SSE2 this file is empty.
#include "kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "base_codes.h"

namespace {

constexpr uint64_t kLagsTogether = 8;  // lags compared against one load of the letters

// The sum of the sixteen bytes of v.
inline uint64_t byte_sum(__m128i v) {
    __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Stores the sixteen characters of v at out with a-z folded to A-Z (other bytes lose bit 5, and
// are overwritten or left past the end by the caller); returns the mask of those that are letters.
inline unsigned fold_sixteen(__m128i v, char* out) {
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i lower_a = _mm_set1_epi8('a');
    const __m128i last_offset = _mm_set1_epi8(25);
    const __m128i upper_mask = _mm_set1_epi8(static_cast<char>(0xDF));
    __m128i offset = _mm_sub_epi8(_mm_or_si128(v, case_bit), lower_a);
    __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(offset, last_offset), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(v, upper_mask));
    return static_cast<unsigned>(_mm_movemask_epi8(is_letter));
}

// Adds to matches[0..7] the equal pairs of lags first_lag to first_lag + 7 at the positions of
// [from, to), to - from a multiple of 16, from >= 32. The byte counters are emptied every 255
// steps, before any can wrap.
void compare_eight_lags(const char* seq, uint64_t from, uint64_t to, uint64_t first_lag, uint64_t* matches) {
    const char* partner = seq - first_lag;
    uint64_t i = from;
    while (i < to) {
        uint64_t steps = (to - i) / 16 < 255 ? (to - i) / 16 : 255;
        uint64_t end = i + steps * 16;
        __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;
        for (; i < end; i += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + i));
            const char* b = partner + i;
            // Equal bytes compare as -1, so subtracting counts them.
            c0 = _mm_sub_epi8(c0, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
            c1 =
                _mm_sub_epi8(c1, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 1))));
            c2 =
                _mm_sub_epi8(c2, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 2))));
            c3 =
                _mm_sub_epi8(c3, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 3))));
            c4 =
                _mm_sub_epi8(c4, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 4))));
            c5 =
                _mm_sub_epi8(c5, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 5))));
            c6 =
                _mm_sub_epi8(c6, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 6))));
            c7 =
                _mm_sub_epi8(c7, _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 7))));
        }
        const __m128i counters[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
        for (int k = 0; k < 8; ++k) {
            matches[k] += byte_sum(counters[k]);
        }
    }
}

}  // namespace

// ─── loading ─────────────────────────────────────────────────────────────────

// Sixteen characters at a time while they are all letters; the first other one is looked at
// singly. The store may run past the letters kept: those bytes are overwritten later or lie past
// the NUL.
bool append_letters_sse2(const char* p, const char* end, char* out, uint64_t* length) {
    uint64_t n = *length;
    while (end - p >= 16 && n + 16 <= kMaxBases) {
        unsigned mask = fold_sixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), out + n);
        if (mask == 0xFFFF) {
            n += 16;
            p += 16;
            continue;
        }
        unsigned kept = static_cast<unsigned>(__builtin_ctz(~mask));
        n += kept;
        p += kept;
        if (*p == '\0') {
            *length = n;
            return false;
        }
        p++;  // not a letter
    }
    *length = n;
    return append_letters_plain(p, end, out, length);
}

// Sixteen characters at a time up to the first vector that holds a NUL or '>'; the first
// non-letter of a vector is looked at singly and the next vector starts after it.
const char* take_run_sse2(const char* p, const char* end, RunState* run, char* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i header_mark = _mm_set1_epi8('>');
    uint64_t length = run->length;
    while (end - p >= 16 && length + 16 <= kMaxBases) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, header_mark));
        if (_mm_movemask_epi8(special) != 0) {
            break;
        }
        unsigned mask = fold_sixteen(v, out + length);
        if (mask == 0xFFFF) {
            length += 16;
            p += 16;
            advance_column(run, 16);
            continue;
        }
        unsigned kept = static_cast<unsigned>(__builtin_ctz(~mask));
        length += kept;
        char other = p[kept];
        p += kept + 1;
        if (other == '\n') {
            run->column = 0;
            run->line_ended = true;
        } else {
            advance_column(run, kept + 1);
        }
    }
    run->length = length;
    return p;
}

// ─── the counting pass ───────────────────────────────────────────────────────

void code_and_pack_sse2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers, uint16_t* fives) {
    const __m128i letter_c = _mm_set1_epi8('C');
    const __m128i letter_g = _mm_set1_epi8('G');
    const __m128i letter_t = _mm_set1_epi8('T');
    const __m128i one = _mm_set1_epi8(1);
    const __m128i two = _mm_set1_epi8(2);
    const __m128i three = _mm_set1_epi8(3);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + i));
        __m128i c = _mm_and_si128(_mm_cmpeq_epi8(v, letter_c), one);
        __m128i g = _mm_and_si128(_mm_cmpeq_epi8(v, letter_g), two);
        __m128i t = _mm_and_si128(_mm_cmpeq_epi8(v, letter_t), three);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + 3 + i), _mm_or_si128(_mm_or_si128(c, g), t));
    }
    for (; i < n; ++i) {
        codes[3 + i] = static_cast<uint8_t>(base_code(letters[i]));
    }
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + j));
        __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + j + 1));
        __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + j + 2));
        __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + j + 3));
        // Codes are below 4, so 16-bit shifts never carry into the neighbouring byte.
        __m128i k = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c0, 6), _mm_slli_epi16(c1, 4)),
                                 _mm_or_si128(_mm_slli_epi16(c2, 2), c3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kmers + j), k);
        // 16-bit lane q holds codes j + 2q, j + 2q + 1 and tetramers j + 2q, j + 2q + 1.
        __m128i five = _mm_or_si128(_mm_slli_epi16(c0, 8), _mm_srli_epi16(k, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fives + j / 2), five);
    }
    pack_codes_from(j, n, codes, kmers, fives);
}

// Appending letters s_0 .. s_15 to the hash h gives h * 33^16 + sum of s_k * 33^(15 - k), modulo
// 2^64: the same value as sixteen single steps, with a chain through h of one multiplication and
// one addition per sixteen letters. The sum of each group of eight is formed exactly in integers
// too small to wrap: 33 s_0 + s_1 (below 2^14), then 33^2 times one of those plus the next (below
// 2^24), then 33^4 times one of those plus the next (below 2^45).
uint64_t hash_letters_sse2(uint64_t h, const unsigned char* s, size_t n) {
    constexpr uint64_t k33To8 = power_of_33(8);
    constexpr uint64_t k33To16 = power_of_33(16);
    const __m128i zero = _mm_setzero_si128();
    // 16-bit lanes from the lowest: 33, 1, 33, 1, ..., so the earlier letter takes the factor.
    const __m128i by_33 = _mm_set1_epi32(1 << 16 | 33);
    const __m128i by_33_2 = _mm_set1_epi32(1 << 16 | 1089);  // 33^2, 1, ...
    const __m128i by_33_4 = _mm_set1_epi32(1185921);         // 33^4
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i pairs_lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), by_33);  // letters 0-7
        __m128i pairs_hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), by_33);  // letters 8-15
        __m128i quads = _mm_madd_epi16(_mm_packs_epi32(pairs_lo, pairs_hi), by_33_2);
        __m128i octets = _mm_add_epi64(_mm_mul_epu32(quads, by_33_4), _mm_srli_epi64(quads, 32));
        uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(octets));
        uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(octets, octets)));
        h = h * k33To16 + (first * k33To8 + second);
    }
    return hash_letters_plain(h, s + i, n - i);
}

// ─── the lag matches ─────────────────────────────────────────────────────────

void compare_lags_sse2(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    for (uint64_t first_lag = 1; first_lag <= 32; first_lag += kLagsTogether) {
        compare_eight_lags(seq, from, to, first_lag, &matches[first_lag - 1]);
    }
}

#endif  // __SSE2__
