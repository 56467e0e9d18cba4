// The one place that picks a kernel by level. A level this build lacks never reaches here:
// best_simd_level and the tests ask simd_level_available first.
#include "kernels.h"

// Routes the inner loops of loading, coding, hashing and lag matching to the kernel of the given
// level. In the switches, a case whose kernel is not compiled in falls through to the next
// narrower set, and at last to the code after the switch. No state is kept here: run, hash and
// tallies belong to the caller, who passes them in again to continue.
bool append_letters(SimdLevel level, const char* p, const char* end, char* out, uint64_t* length) {
#if defined(__SSE2__)
    if (level >= kSimdSse2) {
        return append_letters_sse2(p, end, out, length);  // no 256-bit form: runs take the bulk
    }
#else
    (void)level;
#endif
    return append_letters_plain(p, end, out, length);
}

const char* take_run(SimdLevel level, const char* p, const char* end, RunState* run, char* out) {
    switch (level) {
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            return take_run_avx2(p, end, run, out);
#endif
        case kSimdSse2:
#if defined(__SSE2__)
            return take_run_sse2(p, end, run, out);
#endif
        case kSimdPlain:
            break;
    }
    (void)end;
    (void)run;
    (void)out;
    // No character was taken, and run and out are untouched, so the caller must still handle the
    // whole stretch from p.
    return p;
}

void code_and_pack(SimdLevel level, const char* letters, size_t n, uint8_t* codes, uint8_t* kmers,
                   uint16_t* fives) {
    switch (level) {
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            code_and_pack_avx2(letters, n, codes, kmers, fives);
            return;
#endif
        case kSimdSse2:
#if defined(__SSE2__)
            code_and_pack_sse2(letters, n, codes, kmers, fives);
            return;
#endif
        case kSimdPlain:
            break;
    }
    code_and_pack_plain(letters, n, codes, kmers, fives);
}

uint64_t hash_letters(SimdLevel level, uint64_t h, const unsigned char* s, size_t n) {
    switch (level) {
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            return hash_letters_avx2(h, s, n);
#endif
        case kSimdSse2:
#if defined(__SSE2__)
            return hash_letters_sse2(h, s, n);
#endif
        case kSimdPlain:
            break;
    }
    return hash_letters_plain(h, s, n);
}

// Its cases must fall through exactly as those of compare_lags do, or the caller would cut ranges
// to the wrong width.
uint64_t lag_step(SimdLevel level) {
    switch (level) {
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            return 32;
#endif
        case kSimdSse2:
#if defined(__SSE2__)
            return 16;
#endif
        case kSimdPlain:
            break;
    }
    return 1;
}

void compare_lags(SimdLevel level, const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    switch (level) {
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            // With a remainder, say to - from = 40, this kernel takes one step of 32, then
            // computes 8 / 32 = 0 steps and loops without end.
            compare_lags_avx2(seq, from, to, matches);
            return;
#endif
        case kSimdSse2:
#if defined(__SSE2__)
            compare_lags_sse2(seq, from, to, matches);
            return;
#endif
        case kSimdPlain:
            break;
    }
    compare_lags_plain(seq, from, to, matches);
}
