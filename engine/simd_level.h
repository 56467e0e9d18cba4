// Private to the engine: which vector instructions the kernels use, chosen once per call from
// what the processor offers. Every level gives the same results as the plain loops.
#ifndef VELKOR_SIMD_LEVEL_H
#define VELKOR_SIMD_LEVEL_H

#include <stdint.h>

// x86 builds with SSE2 carry a 256-bit path too, compiled for AVX2 alone and run only where the
// processor has it; other targets (WebAssembly among them) use the 128-bit or the plain loops.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define VELKOR_HAVE_AVX2_PATH 1
#endif

enum SimdLevel : int32_t {
    kSimdPlain = 0,  // scalar loops
    kSimdSse2 = 1,   // 16 bytes at a time
    kSimdAvx2 = 2,   // 32 bytes at a time
};

// Whether this build has the code of a level and the processor runs it.
inline bool simd_level_available(SimdLevel level) {
    switch (level) {
        case kSimdPlain:
            return true;
        case kSimdSse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case kSimdAvx2:
#if defined(VELKOR_HAVE_AVX2_PATH)
            return __builtin_cpu_supports("avx2") != 0;
#else
            return false;
#endif
    }
    return false;
}

// The widest level available.
inline SimdLevel best_simd_level() {
    if (simd_level_available(kSimdAvx2)) {
        return kSimdAvx2;
    }
    return simd_level_available(kSimdSse2) ? kSimdSse2 : kSimdPlain;
}

#endif  // VELKOR_SIMD_LEVEL_H
