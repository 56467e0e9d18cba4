// The four lookup tables that frame generation reads: transitions, autocorrelation, codon
// colours and tetramer dimensions.
#include <math.h>
#include <string.h>

#include "base_codes.h"
#include "engine_state.h"
#include "simd_level.h"

namespace {

#if defined(__SSE2__)
constexpr uint64_t kPositionsPerPairBlock = 255 * 16;  // a byte counter holds 255 steps of 16

// Adds to both[first][second] the pairs of C, G and T, and to first_of[c] the pairs whose first
// letter is C, G or T, for the pairs from 0 on, sixteen at a time while they fit below pairs;
// returns the first pair left.
uint64_t count_pairs_sse2(const char* seq, uint64_t pairs, uint64_t both[4][4], uint64_t first_of[4]) {
    uint64_t i = 0;
    const __m128i letter_c = _mm_set1_epi8('C');
    const __m128i letter_g = _mm_set1_epi8('G');
    const __m128i letter_t = _mm_set1_epi8('T');
    while (i + 16 <= pairs) {
        uint64_t end =
            pairs - i < kPositionsPerPairBlock ? i + (pairs - i) / 16 * 16 : i + kPositionsPerPairBlock;
        // Rows C and G, then row T, each in byte counters that hold 255 steps.
        __m128i cc = _mm_setzero_si128(), cg = cc, ct = cc, gc = cc, gg = cc, gt = cc, c_first = cc,
                g_first = cc;
        for (uint64_t j = i; j < end; j += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + j + 1));
            __m128i a_c = _mm_cmpeq_epi8(a, letter_c), a_g = _mm_cmpeq_epi8(a, letter_g);
            __m128i b_c = _mm_cmpeq_epi8(b, letter_c), b_g = _mm_cmpeq_epi8(b, letter_g);
            __m128i b_t = _mm_cmpeq_epi8(b, letter_t);
            // A true compare is -1, so subtracting counts it.
            cc = _mm_sub_epi8(cc, _mm_and_si128(a_c, b_c));
            cg = _mm_sub_epi8(cg, _mm_and_si128(a_c, b_g));
            ct = _mm_sub_epi8(ct, _mm_and_si128(a_c, b_t));
            gc = _mm_sub_epi8(gc, _mm_and_si128(a_g, b_c));
            gg = _mm_sub_epi8(gg, _mm_and_si128(a_g, b_g));
            gt = _mm_sub_epi8(gt, _mm_and_si128(a_g, b_t));
            c_first = _mm_sub_epi8(c_first, a_c);
            g_first = _mm_sub_epi8(g_first, a_g);
        }
        __m128i tc = _mm_setzero_si128(), tg = tc, tt = tc, t_first = tc;
        for (uint64_t j = i; j < end; j += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + j + 1));
            __m128i a_t = _mm_cmpeq_epi8(a, letter_t);
            tc = _mm_sub_epi8(tc, _mm_and_si128(a_t, _mm_cmpeq_epi8(b, letter_c)));
            tg = _mm_sub_epi8(tg, _mm_and_si128(a_t, _mm_cmpeq_epi8(b, letter_g)));
            tt = _mm_sub_epi8(tt, _mm_and_si128(a_t, _mm_cmpeq_epi8(b, letter_t)));
            t_first = _mm_sub_epi8(t_first, a_t);
        }
        both[1][1] += byte_sum(cc);
        both[1][2] += byte_sum(cg);
        both[1][3] += byte_sum(ct);
        both[2][1] += byte_sum(gc);
        both[2][2] += byte_sum(gg);
        both[2][3] += byte_sum(gt);
        both[3][1] += byte_sum(tc);
        both[3][2] += byte_sum(tg);
        both[3][3] += byte_sum(tt);
        first_of[1] += byte_sum(c_first);
        first_of[2] += byte_sum(g_first);
        first_of[3] += byte_sum(t_first);
        i = end;
    }
    return i;
}
#endif

}  // namespace

// count[a][b]: adjacent pairs whose codes are a then b, over the whole sequence.
//
// Only the nine pairs of C, G and T are counted directly, with the number of C, G and T among
// the first letters of the pairs; the pairs that involve the A class (A and every other letter)
// follow by subtraction, since every pair whose first letter is of class a lands in row a and
// every pair whose second letter is of class b lands in column b.
void count_pairs(const char* seq, uint64_t length, uint64_t count[4][4]) {
    uint64_t both[4][4] = {};   // [first][second], classes C, G, T only
    uint64_t first_of[4] = {};  // pairs whose first letter is of the class
    uint64_t pairs = length > 0 ? length - 1 : 0;
    uint64_t i = 0;
#if defined(__SSE2__)
    i = count_pairs_sse2(seq, pairs, both, first_of);
#endif
    for (; i < pairs; ++i) {
        uint8_t a = code_of(seq[i]), b = code_of(seq[i + 1]);
        if (a != 0 && b != 0) {
            both[a][b]++;
        }
        if (a != 0) {
            first_of[a]++;
        }
    }

    // The second letters of the pairs are the first letters shifted by one position.
    uint64_t second_of[4];
    if (pairs > 0) {
        for (int c = 1; c < 4; ++c) {
            second_of[c] = first_of[c];
        }
        if (code_of(seq[0]) != 0) {
            second_of[code_of(seq[0])]--;
        }
        if (code_of(seq[pairs]) != 0) {
            second_of[code_of(seq[pairs])]++;
        }
    } else {
        for (int c = 1; c < 4; ++c) {
            second_of[c] = 0;
        }
    }
    uint64_t first_a = pairs;
    for (int r = 1; r < 4; ++r) {
        first_a -= first_of[r];
        count[r][0] = first_of[r];
        for (int c = 1; c < 4; ++c) {
            count[r][c] = both[r][c];
            count[r][0] -= both[r][c];
        }
    }
    count[0][0] = first_a;
    for (int c = 1; c < 4; ++c) {
        count[0][c] = second_of[c];
        for (int r = 1; r < 4; ++r) {
            count[0][c] -= both[r][c];
        }
        count[0][0] -= count[0][c];
    }
}

// count[a][b] from the tetramer counts: the tetramer that ends at position i >= 3 holds the pair
// that starts at i - 1 in its last two codes; only the pairs that start at 0 and 1 are left over.
void pairs_from_tetramers(const char* seq, uint64_t length, const uint32_t tetramers[256],
                          uint64_t count[4][4]) {
    memset(count, 0, 16 * sizeof count[0][0]);
    for (int k = 0; k < 256; ++k) {
        count[(k >> 2) & 3][k & 3] += tetramers[k];
    }
    for (uint64_t i = 0; i < 2 && i + 1 < length; ++i) {
        count[code_of(seq[i])][code_of(seq[i + 1])]++;
    }
}

// Rows of counts to probabilities. Each count is an integer below 2^53, so the double sums are
// the ones that adding 1.0 per pair would give.
void transition_from_pairs(EngineState* state, const uint64_t pairs[4][4]) {
    for (int r = 0; r < 4; ++r) {
        double count[4];
        for (int c = 0; c < 4; ++c) {
            count[c] = static_cast<double>(pairs[r][c]);
        }
        double sum = 0.0 + count[0] + count[1] + count[2] + count[3];
        for (int c = 0; c < 4; ++c) {
            state->transition[r][c] = sum > 0.0 ? count[c] / sum : 0.25;  // no pseudo-counts
        }
    }
}

void build_transition_matrix(EngineState* state) {
    uint64_t pairs[4][4];
    count_pairs(state->sequence, state->length, pairs);
    transition_from_pairs(state, pairs);
}

void build_autocorrelation(EngineState* state) {
    uint64_t matches[32];
    count_lag_matches(state->sequence, state->length, matches);
    autocorrelation_from_matches(state, matches);
}

void autocorrelation_from_matches(EngineState* state, const uint64_t matches[32]) {
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        if (lag >= state->length) {
            state->autocorrelation[lag - 1] = 0.0;  // no pair to compare
            continue;
        }
        // Letters, not codes, are compared: N matches only N. Matches over compared pairs, both
        // as doubles.
        uint64_t pairs = state->length - lag;
        state->autocorrelation[lag - 1] = static_cast<double>(matches[lag - 1]) / static_cast<double>(pairs);
    }
}

void build_codon_colors(EngineState* state) {
    double max = 0.0;
    for (uint32_t count : state->codon_counts) {
        double value = static_cast<double>(count);
        if (value > max) {
            max = value;
        }
    }

    for (int j = 0; j < 64; ++j) {
        // With no trimer counted every code is treated as one that never occurred.
        double ratio = max > 0.0 ? static_cast<double>(state->codon_counts[j]) / max : 0.0;
        int gc = 0;
        for (int shift = 0; shift <= 4; shift += 2) {
            int digit = (j >> shift) & 3;
            if (digit == 1 || digit == 2) {
                gc++;
            }
        }
        state->codon_colors[j][0] = static_cast<float>(j / 64.0 * 360.0);
        state->codon_colors[j][1] = static_cast<float>(0.5 + (1.0 - ratio) * 0.5);
        state->codon_colors[j][2] = static_cast<float>(0.6 + gc / 3.0 * 0.4);
    }
}

void build_tetramer_dims(EngineState* state) {
    for (int i = 0; i < 256; ++i) {
        double c = static_cast<double>(state->tetramer_counts[i]);
        int32_t d = static_cast<int32_t>(log(c + 1.0) / log(2.0) + 1.0);
        if (d < 1) {
            d = 1;
        }
        if (d > 8) {
            d = 8;
        }
        state->tetramer_dims[i] = d;
    }
}
