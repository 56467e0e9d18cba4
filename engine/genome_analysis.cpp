// Genome analysis: one counting pass, the composition figures and every engine parameter,
// then the parameter report.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "base_codes.h"
#include "engine_constants.h"
#include "engine_state.h"
#include "simd_level.h"

namespace {

void print_report(const EngineState* state) {
    printf("✓ Genome-derived parameters:\n");
    printf("  Points/frame: %d\n", state->points_per_frame);
    printf("  Max cells: %d\n", state->max_cells);
    printf("  Window size: %d\n", state->window_size);
    printf("  Core radius: %.2f\n", state->core_radius);
    printf("  Strand separation: %.3f\n", state->strand_separation);
    printf("  Geometries: %d\n", state->geometry_count);
    printf("  Melting temp: %.1f°C\n", state->melting_temp);
    printf("  Free energy: %.2f kcal/mol\n", state->free_energy);
}

// ─── the counting pass ───────────────────────────────────────────────────────

constexpr size_t kCountBlock = 4096;  // letters coded at a time, kept in the first-level cache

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

}  // namespace

int32_t base_code(char c) {
    return code_of(c);
}  // A and every letter other than C, G, T: 0

uint8_t pack_kmer(const char* sequence, int32_t start, int32_t count) {
    int32_t n = count < 4 ? count : 4;
    uint32_t code = 0;
    for (int32_t k = 0; k < n; ++k) {
        code = code * 4 + static_cast<uint32_t>(base_code(sequence[start + k]));
    }
    return static_cast<uint8_t>(code);
}

// Class counts, djb2 hash and the tetramer and trimer counts of the whole sequence, in one
// pass. Only tetramers are tallied: the tetramer that ends at position i >= 3 also names the
// trimer and the base class at i, so those counts follow from it plus the first three
// positions.
void count_genome_at(SimdLevel level, const char* seq, uint64_t length, uint64_t classes[4], uint64_t* hash,
                     uint32_t tetramers[256], uint32_t trimers[64]) {
    // Positions are tallied in pairs, by the five letters whose first four end at the first
    // position and whose last four end at the second: half the increments of one per tetramer.
    // Four tables, so that a run of one pair does not wait on its own increments.
    uint32_t tally[4][1024];
    memset(tally, 0, sizeof tally);
    uint32_t single[256];  // positions left without a partner at a block's ends
    memset(single, 0, sizeof single);
    uint8_t codes[3 + kCountBlock] = {};  // the previous block's last three codes, then this block's
    uint8_t kmers[kCountBlock];
    uint16_t fives[kCountBlock / 2];
    uint64_t h = 5381;

    for (uint64_t block = 0; block < length; block += kCountBlock) {
        size_t n = length - block < kCountBlock ? static_cast<size_t>(length - block) : kCountBlock;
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
            kmers[i] =
                static_cast<uint8_t>(codes[i] << 6 | codes[i + 1] << 4 | codes[i + 2] << 2 | codes[i + 3]);
        }
        for (size_t q = j / 2; 2 * q + 1 < n; ++q) {
            fives[q] = static_cast<uint16_t>(codes[2 * q] << 8 | kmers[2 * q + 1]);
        }

        // Positions 0 to 2 end no tetramer: the first block's pairs begin at 4, after position 3.
        size_t q = 0;
        if (block == 0) {
            if (n > 3) {
                single[kmers[3]]++;
            }
            q = 2;
        }
        size_t pairs = n / 2;
        for (; q + 4 <= pairs; q += 4) {
            tally[0][fives[q]]++;
            tally[1][fives[q + 1]]++;
            tally[2][fives[q + 2]]++;
            tally[3][fives[q + 3]]++;
        }
        for (; q < pairs; ++q) {
            tally[0][fives[q]]++;
        }
        if (n % 2 == 1 && (block > 0 || n > 3)) {
            single[kmers[n - 1]]++;  // a last block of odd length
        }

#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
        if (level >= kSimdAvx2) {
            h = hash_letters_avx2(h, s, n);
        } else
#endif
        {
            h = level >= kSimdSse2 ? hash_letters(h, s, n) : hash_letters_singly(h, s, n);
        }
        memmove(codes, codes + n, 3);  // a last block shorter than three overlaps
    }

    memset(tetramers, 0, 256 * sizeof tetramers[0]);
    for (size_t k = 0; k < 1024; ++k) {
        uint32_t count = tally[0][k] + tally[1][k] + tally[2][k] + tally[3][k];
        tetramers[k >> 2] += count;
        tetramers[k & 255] += count;
    }
    memset(classes, 0, 4 * sizeof classes[0]);
    memset(trimers, 0, 64 * sizeof trimers[0]);
    for (size_t k = 0; k < 256; ++k) {
        tetramers[k] += single[k];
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
    *hash = h;
}

void count_genome(const char* seq, uint64_t length, uint64_t classes[4], uint64_t* hash,
                  uint32_t tetramers[256], uint32_t trimers[64]) {
    count_genome_at(best_simd_level(), seq, length, classes, hash, tetramers, trimers);
}

void analyze_genome(EngineState* state) {
    if (state->sequence == nullptr || state->length == 0) {
        return;
    }
    printf("Analyzing genome for parameter generation...\n");

    uint64_t counts[4];  // A class, C, G, T
    uint64_t h;
    count_genome(state->sequence, state->length, counts, &h, state->tetramer_counts, state->codon_counts);

    double n = static_cast<double>(state->length);
    uint64_t a = counts[0], c = counts[1], g = counts[2], t = counts[3];
    state->gc_content = static_cast<double>(c + g) / n;
    state->purine_fraction = static_cast<double>(a + g) / n;
    state->pyrimidine_fraction = static_cast<double>(c + t) / n;
    state->at_content = static_cast<double>(a + t) / n;
    state->sequence_hash = h;

    double entropy = 0.0;
    for (int k = 0; k < 4; ++k) {
        double p = static_cast<double>(counts[k]) / n;
        if (p > 0.0) {
            entropy -= p * (log(p) / log(2.0));
        }
    }
    state->entropy = entropy;

    int occurring = 0;
    for (uint32_t count : state->tetramer_counts) {
        occurring += count != 0 ? 1 : 0;
    }
    state->tetramer_diversity = occurring / 256.0;

    // The pair counts follow from the tetramer counts; the matrix is the one
    // build_transition_matrix makes from the sequence.
    uint64_t pairs[4][4];
    pairs_from_tetramers(state->sequence, state->length, state->tetramer_counts, pairs);
    transition_from_pairs(state, pairs);
    build_autocorrelation(state);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    state->points_per_frame = static_cast<int32_t>((state->length % 1000) / 2 + 100);
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    state->core_radius = sqrt(n) / 100.0 * kPhi;
    state->strand_separation = state->at_content * kInversePhiTruncated;
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    build_codon_colors(state);
    build_tetramer_dims(state);

    print_report(state);
}
