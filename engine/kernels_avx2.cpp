// The 256-bit kernels: thirty-two characters, codes or positions at a time. Each function is
// compiled for AVX2 alone and runs only where the processor has it; builds without the path
// (WebAssembly among them) leave this file empty.
#include "kernels.h"

#if defined(VELKOR_HAVE_AVX2_PATH)
#include <immintrin.h>

#include "base_codes.h"

namespace {

// ─── loading ─────────────────────────────────────────────────────────────────

// For each mask of eight bytes: the shuffle that gathers the bytes it marks to the front, and
// how many there are.
struct CompactTable {
    uint8_t shuffle[256][8];
    uint8_t count[256];
};

constexpr CompactTable make_compact_table() {
    CompactTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned kept = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1u) != 0) {
                table.shuffle[mask][kept++] = static_cast<uint8_t>(bit);
            }
        }
        for (unsigned rest = kept; rest < 8; ++rest) {
            table.shuffle[mask][rest] = 0x80;  // a zero byte
        }
        table.count[mask] = static_cast<uint8_t>(kept);
    }
    return table;
}

constexpr CompactTable kCompact = make_compact_table();

// Eight folded characters of half (low or high eight, by shift) gathered to their letters.
VELKOR_AVX2 inline uint64_t compact_eight(__m128i half, unsigned mask, char* out, uint64_t length) {
    __m128i shuffle = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.shuffle[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_shuffle_epi8(half, shuffle));
    return length + kCompact.count[mask];
}

// ─── the lag matches ─────────────────────────────────────────────────────────

VELKOR_AVX2 inline uint64_t byte_sum_256(__m256i v) {
    __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(both)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(both, both)));
}

// Lags whose partners are shuffled out of the letters already in registers instead of loaded:
// half the loads of the others cross a cache line and cost two, while shuffles share the vector
// ports with the compares. Two of each eight (besides 16 and 32, which cost nothing) balance
// the two on this kind of processor.
constexpr uint32_t kShuffledLags = 0x11111111u;  // lags 1, 5, 9, 13, 17, 21, 25, 29

// The 32 letters that begin lag positions before the letters a, from prior (the 32 before a),
// middle (the 16 before a, then a's first 16) or a load.
template <int kLag>
VELKOR_AVX2 inline __m256i partner_letters(__m256i prior, __m256i middle, __m256i a, const char* at) {
    if constexpr (kLag == 32) {
        return prior;
    } else if constexpr (kLag == 16) {
        return middle;
    } else if constexpr ((kShuffledLags >> (kLag - 1) & 1u) != 0 && kLag < 16) {
        return _mm256_alignr_epi8(a, middle, 16 - kLag);
    } else if constexpr ((kShuffledLags >> (kLag - 1) & 1u) != 0) {
        return _mm256_alignr_epi8(middle, prior, 32 - kLag);
    } else {
        (void)prior;
        (void)middle;
        (void)a;
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - kLag));
    }
}

template <int kLag>
VELKOR_AVX2 inline __m256i add_matches(__m256i counter, __m256i prior, __m256i middle, __m256i a,
                                       const char* at) {
    // Equal bytes compare as -1, so subtracting counts them.
    return _mm256_sub_epi8(counter, _mm256_cmpeq_epi8(a, partner_letters<kLag>(prior, middle, a, at)));
}

// Adds to matches[0..7] the equal pairs of lags kFirst to kFirst + 7 at the positions of
// [from, to), to - from a multiple of 32, from >= 32. The byte counters are emptied every 255
// steps, before any can wrap.
template <int kFirst>
VELKOR_AVX2 void compare_eight_lags(const char* seq, uint64_t from, uint64_t to, uint64_t* matches) {
    uint64_t i = from;
    __m256i prior = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seq + i - 32));
    while (i < to) {
        uint64_t steps = (to - i) / 32 < 255 ? (to - i) / 32 : 255;
        uint64_t end = i + steps * 32;
        __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;
        for (; i < end; i += 32) {
            const char* at = seq + i;
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            __m256i middle = _mm256_permute2x128_si256(prior, a, 0x21);
            c0 = add_matches<kFirst>(c0, prior, middle, a, at);
            c1 = add_matches<kFirst + 1>(c1, prior, middle, a, at);
            c2 = add_matches<kFirst + 2>(c2, prior, middle, a, at);
            c3 = add_matches<kFirst + 3>(c3, prior, middle, a, at);
            c4 = add_matches<kFirst + 4>(c4, prior, middle, a, at);
            c5 = add_matches<kFirst + 5>(c5, prior, middle, a, at);
            c6 = add_matches<kFirst + 6>(c6, prior, middle, a, at);
            c7 = add_matches<kFirst + 7>(c7, prior, middle, a, at);
            prior = a;
        }
        matches[0] += byte_sum_256(c0);
        matches[1] += byte_sum_256(c1);
        matches[2] += byte_sum_256(c2);
        matches[3] += byte_sum_256(c3);
        matches[4] += byte_sum_256(c4);
        matches[5] += byte_sum_256(c5);
        matches[6] += byte_sum_256(c6);
        matches[7] += byte_sum_256(c7);
    }
}

}  // namespace

// ─── loading ─────────────────────────────────────────────────────────────────

// Thirty-two characters at a time up to the first vector that holds a NUL or '>'; a vector with
// non-letters has its letters gathered eight bytes at a time, and its last line end sets the
// column.
VELKOR_AVX2 const char* take_run_avx2(const char* p, const char* end, RunState* run, char* out) {
    const __m256i case_bit = _mm256_set1_epi8(0x20);
    const __m256i lower_a = _mm256_set1_epi8('a');
    const __m256i last_offset = _mm256_set1_epi8(25);
    const __m256i upper_mask = _mm256_set1_epi8(static_cast<char>(0xDF));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i header_mark = _mm256_set1_epi8('>');
    const __m256i line_end = _mm256_set1_epi8('\n');
    uint64_t length = run->length;
    while (end - p >= 32 && length + 32 <= kMaxBases) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i special = _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, header_mark));
        if (_mm256_testz_si256(special, special) == 0) {
            break;
        }
        __m256i offset = _mm256_sub_epi8(_mm256_or_si256(v, case_bit), lower_a);
        __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, last_offset), offset);
        __m256i folded = _mm256_and_si256(v, upper_mask);
        unsigned letters = static_cast<unsigned>(_mm256_movemask_epi8(is_letter));
        unsigned others = ~letters;
        if (others == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length), folded);
            length += 32;
        } else if ((others & (others - 1)) == 0 && static_cast<size_t>(end - p) >= 64 &&
                   length + 64 <= kSequenceBufferBytes) {
            // One non-letter, most often the line end: the letters after it are stored again
            // one place earlier, from the block itself, over the copy of it stored first.
            unsigned at = static_cast<unsigned>(__builtin_ctz(others));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length), folded);
            __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length + at),
                                _mm256_and_si256(after, upper_mask));
            length += 31;
        } else {
            __m128i low = _mm256_castsi256_si128(folded);
            __m128i high = _mm256_extracti128_si256(folded, 1);
            length = compact_eight(low, letters & 0xFFu, out, length);
            length = compact_eight(_mm_srli_si128(low, 8), letters >> 8 & 0xFFu, out, length);
            length = compact_eight(high, letters >> 16 & 0xFFu, out, length);
            length = compact_eight(_mm_srli_si128(high, 8), letters >> 24, out, length);
        }
        unsigned ends = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, line_end)));
        if (ends != 0) {
            run->column = static_cast<size_t>(__builtin_clz(ends));  // the characters after the last line end
            run->line_ended = true;
        } else {
            advance_column(run, 32);
        }
        p += 32;
    }
    run->length = length;
    return p;
}

// ─── the counting pass ───────────────────────────────────────────────────────

VELKOR_AVX2 void code_and_pack_avx2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers,
                                    uint16_t* fives) {
    const __m256i letter_c = _mm256_set1_epi8('C');
    const __m256i letter_g = _mm256_set1_epi8('G');
    const __m256i letter_t = _mm256_set1_epi8('T');
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i three = _mm256_set1_epi8(3);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(letters + i));
        __m256i c = _mm256_and_si256(_mm256_cmpeq_epi8(v, letter_c), one);
        __m256i g = _mm256_and_si256(_mm256_cmpeq_epi8(v, letter_g), two);
        __m256i t = _mm256_and_si256(_mm256_cmpeq_epi8(v, letter_t), three);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + 3 + i),
                            _mm256_or_si256(_mm256_or_si256(c, g), t));
    }
    for (; i < n; ++i) {
        codes[3 + i] = static_cast<uint8_t>(base_code(letters[i]));
    }
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j));
        __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 1));
        __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 2));
        __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 3));
        // Codes are below 4, so 16-bit shifts never carry into the neighbouring byte.
        __m256i k = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(c0, 6), _mm256_slli_epi16(c1, 4)),
                                    _mm256_or_si256(_mm256_slli_epi16(c2, 2), c3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kmers + j), k);
        __m256i five = _mm256_or_si256(_mm256_slli_epi16(c0, 8), _mm256_srli_epi16(k, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fives + j / 2), five);
    }
    pack_codes_from(j, n, codes, kmers, fives);
}

// hash_letters_sse2, thirty-two letters to a step of the chain: the four groups of eight are
// summed as there, then h * 33^32 + o_0 * 33^24 + o_1 * 33^16 + o_2 * 33^8 + o_3.
VELKOR_AVX2 uint64_t hash_letters_avx2(uint64_t h, const unsigned char* s, size_t n) {
    constexpr uint64_t k33To8 = power_of_33(8);
    constexpr uint64_t k33To16 = power_of_33(16);
    constexpr uint64_t k33To24 = power_of_33(24);
    constexpr uint64_t k33To32 = power_of_33(32);
    const __m256i by_33 = _mm256_set1_epi32(1 << 16 | 33);
    const __m256i by_33_2 = _mm256_set1_epi32(1 << 16 | 1089);
    const __m256i by_33_4 = _mm256_set1_epi32(1185921);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i pairs_lo =
            _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)), by_33);  // letters 0-15
        __m256i pairs_hi =
            _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)), by_33);  // 16-31
        // Within each 128-bit half: four pairs of the low letters, then four of the high ones.
        __m256i quads = _mm256_madd_epi16(_mm256_packs_epi32(pairs_lo, pairs_hi), by_33_2);
        // 64-bit lanes: letters 0-7, 16-23, 8-15, 24-31.
        __m256i octets = _mm256_add_epi64(_mm256_mul_epu32(quads, by_33_4), _mm256_srli_epi64(quads, 32));
        __m128i low = _mm256_castsi256_si128(octets);
        __m128i high = _mm256_extracti128_si256(octets, 1);
        uint64_t o0 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
        uint64_t o2 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(low, low)));
        uint64_t o1 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
        uint64_t o3 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(high, high)));
        h = h * k33To32 + ((o0 * k33To24 + o1 * k33To16) + (o2 * k33To8 + o3));
    }
    return hash_letters_sse2(h, s + i, n - i);
}

// ─── the lag matches ─────────────────────────────────────────────────────────

// Eight lags at a time against one load of the letters.
VELKOR_AVX2 void compare_lags_avx2(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    compare_eight_lags<1>(seq, from, to, matches);
    compare_eight_lags<9>(seq, from, to, matches + 8);
    compare_eight_lags<17>(seq, from, to, matches + 16);
    compare_eight_lags<25>(seq, from, to, matches + 24);
}

#endif  // VELKOR_HAVE_AVX2_PATH
