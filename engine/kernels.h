// Private to the loader and the passes over the letters: their inner loops, one file for each
// instruction set (kernels_plain.cpp, kernels_sse2.cpp, kernels_avx2.cpp), and the one dispatch
// that picks among them by level (kernel_dispatch.cpp). Every kernel of a job gives the same
// result as its plain one.
#ifndef VELKOR_KERNELS_H
#define VELKOR_KERNELS_H

#include <stddef.h>
#include <stdint.h>

#include "engine_state.h"
#include "simd_level.h"

constexpr size_t kPieceChars = 4095;  // what one 4096-byte fgets buffer holds before its NUL

// What a run of sequence changes: the letters kept, the column of the piece under way and
// whether the last piece ended with its line.
struct RunState {
    uint64_t length;
    size_t column;
    bool line_ended;
};

// The column after n more characters none of which ends a line: a piece ends at its 4095th.
inline void advance_column(RunState* run, size_t n) {
    run->column += n;
    if (run->column >= kPieceChars) {
        run->column -= kPieceChars;
        run->line_ended = false;
    }
}

// 33^k modulo 2^64: the djb2 hash's factor for k letters at once.
constexpr uint64_t power_of_33(int k) {
    return k == 0 ? 1 : 33 * power_of_33(k - 1);
}

// ─── the dispatch: what the stages call ──────────────────────────────────────

// Appends to out[*length..] the letters of [p, end), a stretch of one sequence piece, folded to
// upper case, while fewer than kMaxBases are held; false when a NUL ended them.
bool append_letters(SimdLevel level, const char* p, const char* end, char* out, uint64_t* length);
// Takes whole vectors of sequence from p on up to the first that holds a NUL or '>'; returns
// where it stopped (p itself at the plain level, which leaves every stretch to the piece rules).
const char* take_run(SimdLevel level, const char* p, const char* end, RunState* run, char* out);
// The codes of the n letters into codes[3..], and from the codes (codes[0..2] those of the
// three letters before) kmers[j] = codes[j..j + 3] packed, and for each pair of positions 2q,
// 2q + 1 fives[q] = codes[2q] << 8 | kmers[2q + 1], the five codes that hold both tetramers.
void code_and_pack(SimdLevel level, const char* letters, size_t n, uint8_t* codes, uint8_t* kmers,
                   uint16_t* fives);
// djb2 continued from h over n letters.
uint64_t hash_letters(SimdLevel level, uint64_t h, const unsigned char* s, size_t n);
// Positions a call of compare_lags takes at a time: to - from must be a multiple of it.
uint64_t lag_step(SimdLevel level);
// Adds to matches[lag - 1] the positions j in [from, to) whose letter equals the one lag
// positions before, for lags 1 to 32; from >= 32.
void compare_lags(SimdLevel level, const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]);

// ─── each instruction set's kernels ──────────────────────────────────────────

bool append_letters_plain(const char* p, const char* end, char* out, uint64_t* length);
void code_and_pack_plain(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers, uint16_t* fives);
// kmers and fives from position j on, from the codes already there.
void pack_codes_from(size_t j, size_t n, const uint8_t* codes, uint8_t* kmers, uint16_t* fives);
uint64_t hash_letters_plain(uint64_t h, const unsigned char* s, size_t n);
// Any from: positions before a lag's partner exists are left out.
void compare_lags_plain(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]);

#if defined(__SSE2__)
bool append_letters_sse2(const char* p, const char* end, char* out, uint64_t* length);
const char* take_run_sse2(const char* p, const char* end, RunState* run, char* out);
void code_and_pack_sse2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers, uint16_t* fives);
uint64_t hash_letters_sse2(uint64_t h, const unsigned char* s, size_t n);
void compare_lags_sse2(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]);
#endif

#if defined(VELKOR_HAVE_AVX2_PATH)
// Compiled for AVX2 function by function, so that nothing else of the build needs it.
#define VELKOR_AVX2 __attribute__((target("avx2")))
VELKOR_AVX2 const char* take_run_avx2(const char* p, const char* end, RunState* run, char* out);
VELKOR_AVX2 void code_and_pack_avx2(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers,
                                    uint16_t* fives);
VELKOR_AVX2 uint64_t hash_letters_avx2(uint64_t h, const unsigned char* s, size_t n);
VELKOR_AVX2 void compare_lags_avx2(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]);
#endif

#endif  // VELKOR_KERNELS_H
