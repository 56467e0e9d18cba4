// The two passes over the letters: the counting pass (base classes, djb2 hash, tetramers and
// trimers) and the lag matches of the autocorrelation. Both take the letters block by block as
// they arrive, so that the loader can hand each stretch over while it is still in the caches;
// finishing takes what is left. Both gather integer counts, so where the stretches end changes
// no result.
#include <string.h>

#include "base_codes.h"
#include "engine_state.h"
#include "simd_level.h"

namespace {

constexpr uint64_t kPositionsPerLagRound = 255 * 32;  // one round of the lag matches, kept in L1
#if defined(__SSE2__)
constexpr uint64_t kLagsTogether = 8;  // lags compared against one load of the letters
#endif
constexpr uint64_t kVectorLagStart = 32;  // from here on every lag's partner lies inside the sequence

// ─── the counting pass ───────────────────────────────────────────────────────

#if defined(__SSE2__)
// 33^k modulo 2^64.
constexpr uint64_t power_of_33(int k) {
    return k == 0 ? 1 : 33 * power_of_33(k - 1);
}
#endif

// djb2 over a block. Appending letters s_0 .. s_15 to the hash h gives
// h * 33^16 + sum of s_k * 33^(15 - k), modulo 2^64: the same value as sixteen single steps, with
// a chain through h of one multiplication and one addition per sixteen letters. The sum of each
// group of eight is formed exactly in integers too small to wrap: 33 s_0 + s_1 (below 2^14), then
// 33^2 times one of those plus the next (below 2^24), then 33^4 times one of those plus the next
// (below 2^45).
uint64_t hash_letters(uint64_t h, const unsigned char* s, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    constexpr uint64_t k33To8 = power_of_33(8);
    constexpr uint64_t k33To16 = power_of_33(16);
    const __m128i zero = _mm_setzero_si128();
    // 16-bit lanes from the lowest: 33, 1, 33, 1, ..., so the earlier letter takes the factor.
    const __m128i by_33 = _mm_set1_epi32(1 << 16 | 33);
    const __m128i by_33_2 = _mm_set1_epi32(1 << 16 | 1089);  // 33^2, 1, ...
    const __m128i by_33_4 = _mm_set1_epi32(1185921);         // 33^4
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
#endif
    for (; i < n; ++i) {
        h = h * 33 + s[i];
    }
    return h;
}

#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
// hash_letters, thirty-two letters to a step of the chain: the four groups of eight are summed
// as there, then h * 33^32 + o_0 * 33^24 + o_1 * 33^16 + o_2 * 33^8 + o_3.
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
    return hash_letters(h, s + i, n - i);
}
#endif

uint64_t hash_letters_singly(uint64_t h, const unsigned char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h = h * 33 + s[i];
    }
    return h;
}

// The codes of n letters into codes, kmers[j] = codes[j..j + 3] packed, and for the pair of
// positions 2q, 2q + 1 fives[q] = codes[2q] << 8 | kmers[2q + 1], the five codes that hold both
// tetramers; codes holds three codes before the block's first. Returns the first position not
// done (a multiple of 16 or 32).
size_t code_and_pack_sse2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers, uint16_t* fives) {
    code_letters(letters, n, codes + 3);
    size_t j = 0;
#if defined(__SSE2__)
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
#else
    (void)kmers;
    (void)fives;
#endif
    return j;
}

#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
// code_and_pack_sse2, thirty-two letters at a time.
VELKOR_AVX2 size_t code_and_pack_avx2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers,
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
        codes[3 + i] = code_of(letters[i]);
    }
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j));
        __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 1));
        __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 2));
        __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + j + 3));
        __m256i k = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(c0, 6), _mm256_slli_epi16(c1, 4)),
                                    _mm256_or_si256(_mm256_slli_epi16(c2, 2), c3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kmers + j), k);
        __m256i five = _mm256_or_si256(_mm256_slli_epi16(c0, 8), _mm256_srli_epi16(k, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fives + j / 2), five);
    }
    return j;
}
#endif

// One block of n <= kCountBlock letters from position block on: codes, tetramer tallies, hash.
void count_block(CountingPass* pass, const char* seq, uint64_t block, size_t n) {
    SimdLevel level = pass->level;
    uint8_t* codes = pass->codes;  // the previous block's last three codes, then this block's
    uint8_t kmers[kCountBlock];
    uint16_t fives[kCountBlock / 2];
    const unsigned char* s = reinterpret_cast<const unsigned char*>(seq + block);

    // kmers[j]: the tetramer that ends at position block + j, codes[j..j + 3].
    size_t j = 0;
#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
    if (level >= kSimdAvx2) {
        j = code_and_pack_avx2(seq + block, n, codes, kmers, fives);
    } else
#endif
        if (level >= kSimdSse2) {
        j = code_and_pack_sse2(seq + block, n, codes, kmers, fives);
    } else {
        for (size_t i = 0; i < n; ++i) {
            codes[3 + i] = code_of(seq[block + i]);
        }
    }
    for (size_t i = j; i < n; ++i) {
        kmers[i] = static_cast<uint8_t>(codes[i] << 6 | codes[i + 1] << 4 | codes[i + 2] << 2 | codes[i + 3]);
    }
    for (size_t q = j / 2; 2 * q + 1 < n; ++q) {
        fives[q] = static_cast<uint16_t>(codes[2 * q] << 8 | kmers[2 * q + 1]);
    }

    // Positions 0 to 2 end no tetramer: the first block's pairs begin at 4, after position 3.
    size_t q = 0;
    if (block == 0) {
        if (n > 3) {
            pass->single[kmers[3]]++;
        }
        q = 2;
    }
    size_t pairs = n / 2;
    for (; q + 4 <= pairs; q += 4) {
        pass->tally[0][fives[q]]++;
        pass->tally[1][fives[q + 1]]++;
        pass->tally[2][fives[q + 2]]++;
        pass->tally[3][fives[q + 3]]++;
    }
    for (; q < pairs; ++q) {
        pass->tally[0][fives[q]]++;
    }
    if (n % 2 == 1 && (block > 0 || n > 3)) {
        pass->single[kmers[n - 1]]++;  // a last block of odd length
    }

    uint64_t h = pass->hash;
#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
    if (level >= kSimdAvx2) {
        h = hash_letters_avx2(h, s, n);
    } else
#endif
    {
        h = level >= kSimdSse2 ? hash_letters(h, s, n) : hash_letters_singly(h, s, n);
    }
    pass->hash = h;
    memmove(codes, codes + n, 3);  // a last block shorter than three overlaps
    pass->counted = block + n;
}

// ─── the lag matches ─────────────────────────────────────────────────────────

// Adds to matches[lag - 1] the positions j in [from, to), j >= lag, whose letter equals the one
// lag positions before, for lags 1 to 32.
void compare_singly(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        uint64_t found = 0;
        for (uint64_t j = from > lag ? from : lag; j < to; ++j) {
            found += seq[j] == seq[j - lag] ? 1 : 0;
        }
        matches[lag - 1] += found;
    }
}

#if defined(__SSE2__)
// Adds to matches[0..7] the equal pairs of lags first_lag to first_lag + 7 at the positions of
// [from, to), to - from a multiple of 16, from >= 32. The byte counters are emptied every 255
// steps, before any can wrap.
void compare_eight_lags_sse2(const char* seq, uint64_t from, uint64_t to, uint64_t first_lag,
                             uint64_t* matches) {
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
#endif

#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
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

// compare_eight_lags_sse2, thirty-two positions at a time; to - from a multiple of 32.
template <int kFirst>
VELKOR_AVX2 void compare_eight_lags_avx2(const char* seq, uint64_t from, uint64_t to, uint64_t* matches) {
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

// Lags 1 to 32 at the positions of [from, to), eight at a time.
VELKOR_AVX2 void compare_lags_avx2(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    compare_eight_lags_avx2<1>(seq, from, to, matches);
    compare_eight_lags_avx2<9>(seq, from, to, matches + 8);
    compare_eight_lags_avx2<17>(seq, from, to, matches + 16);
    compare_eight_lags_avx2<25>(seq, from, to, matches + 24);
}
#endif

}  // namespace

// ─── the counting pass, block by block ───────────────────────────────────────

void begin_counting(CountingPass* pass, SimdLevel level) {
    memset(pass, 0, sizeof *pass);
    pass->level = level;
    pass->hash = 5381;
}

void count_arrived(CountingPass* pass, const char* seq, uint64_t available) {
    while (available - pass->counted >= kCountBlock) {
        count_block(pass, seq, pass->counted, kCountBlock);
    }
}

// Only tetramers were tallied: the tetramer that ends at position i >= 3 also names the trimer
// and the base class at i, so those counts follow from it plus the first three positions.
void finish_counting(CountingPass* pass, const char* seq, uint64_t length, uint64_t classes[4],
                     uint64_t* hash, uint32_t tetramers[256], uint32_t trimers[64]) {
    count_arrived(pass, seq, length);
    if (pass->counted < length) {
        count_block(pass, seq, pass->counted, static_cast<size_t>(length - pass->counted));
    }

    memset(tetramers, 0, 256 * sizeof tetramers[0]);
    for (size_t k = 0; k < 1024; ++k) {
        uint32_t count = pass->tally[0][k] + pass->tally[1][k] + pass->tally[2][k] + pass->tally[3][k];
        tetramers[k >> 2] += count;
        tetramers[k & 255] += count;
    }
    memset(classes, 0, 4 * sizeof classes[0]);
    memset(trimers, 0, 64 * sizeof trimers[0]);
    for (size_t k = 0; k < 256; ++k) {
        tetramers[k] += pass->single[k];
        uint32_t count = tetramers[k];
        classes[k & 3] += count;
        trimers[k & 63] += count;
    }
    uint64_t head = length < 3 ? length : 3;
    for (uint64_t i = 0; i < head; ++i) {
        classes[code_of(seq[i])]++;
    }
    if (length >= 3) {
        trimers[code_of(seq[0]) << 4 | code_of(seq[1]) << 2 | code_of(seq[2])]++;
    }
    *hash = pass->hash;
}

void count_genome_at(SimdLevel level, const char* seq, uint64_t length, uint64_t classes[4], uint64_t* hash,
                     uint32_t tetramers[256], uint32_t trimers[64]) {
    CountingPass pass;
    begin_counting(&pass, level);
    finish_counting(&pass, seq, length, classes, hash, tetramers, trimers);
}

void count_genome(const char* seq, uint64_t length, uint64_t classes[4], uint64_t* hash,
                  uint32_t tetramers[256], uint32_t trimers[64]) {
    count_genome_at(best_simd_level(), seq, length, classes, hash, tetramers, trimers);
}

// ─── the lag matches, block by block ─────────────────────────────────────────

void begin_lag_matches(LagPass* pass, SimdLevel level) {
    memset(pass, 0, sizeof *pass);
    pass->level = level;
}

// The first positions, whose partners at the larger lags lie before the sequence, are taken
// singly; after them whole vectors, in rounds that stay in the first-level cache, eight lags at
// a time against one load of the letters.
void compare_arrived(LagPass* pass, const char* seq, uint64_t available) {
    uint64_t j = pass->compared;
    if (j < kVectorLagStart) {
        if (available < kVectorLagStart) {
            return;
        }
        compare_singly(seq, j, kVectorLagStart, pass->matches);
        j = kVectorLagStart;
    }
    uint64_t step = pass->level >= kSimdAvx2 ? 32 : 16;
    if (pass->level == kSimdPlain) {
        compare_singly(seq, j, available, pass->matches);
        pass->compared = available;
        return;
    }
    uint64_t end = j + (available - j) / step * step;
    while (j < end) {
        uint64_t round_end = end - j < kPositionsPerLagRound ? end : j + kPositionsPerLagRound;
#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
        if (pass->level >= kSimdAvx2) {
            compare_lags_avx2(seq, j, round_end, pass->matches);
            j = round_end;
            continue;
        }
#endif
#if defined(__SSE2__)
        for (uint64_t first_lag = 1; first_lag <= 32; first_lag += kLagsTogether) {
            compare_eight_lags_sse2(seq, j, round_end, first_lag, &pass->matches[first_lag - 1]);
        }
#endif
        j = round_end;
    }
    pass->compared = j;
}

void finish_lag_matches(LagPass* pass, const char* seq, uint64_t length, uint64_t matches[32]) {
    compare_arrived(pass, seq, length);
    compare_singly(seq, pass->compared, length, pass->matches);
    pass->compared = length;
    memcpy(matches, pass->matches, 32 * sizeof matches[0]);
}

void count_lag_matches_at(SimdLevel level, const char* seq, uint64_t length, uint64_t matches[32]) {
    LagPass pass;
    begin_lag_matches(&pass, level);
    finish_lag_matches(&pass, seq, length, matches);
}

void count_lag_matches(const char* seq, uint64_t length, uint64_t matches[32]) {
    count_lag_matches_at(best_simd_level(), seq, length, matches);
}

// ─── both passes ─────────────────────────────────────────────────────────────

void begin_genome_counts(GenomeCounts* counts, SimdLevel level) {
    begin_counting(&counts->counting, level);
    begin_lag_matches(&counts->lags, level);
}

void count_arrived_letters(GenomeCounts* counts, const char* seq, uint64_t available) {
    count_arrived(&counts->counting, seq, available);
    compare_arrived(&counts->lags, seq, available);
}
