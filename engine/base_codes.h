// Private to the engine: base codes for whole blocks of letters, shared by the counting pass,
// the transition matrix and frame generation.
#ifndef VELKOR_BASE_CODES_H
#define VELKOR_BASE_CODES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// base_code of every byte: C 1, G 2, T 3, every other byte 0.
struct BaseCodeTable {
    uint8_t code[256];
};

constexpr BaseCodeTable make_base_code_table() {
    BaseCodeTable table{};
    table.code[static_cast<unsigned char>('C')] = 1;
    table.code[static_cast<unsigned char>('G')] = 2;
    table.code[static_cast<unsigned char>('T')] = 3;
    return table;
}

inline constexpr BaseCodeTable kBaseCodes = make_base_code_table();

inline uint8_t code_of(char c) {
    return kBaseCodes.code[static_cast<unsigned char>(c)];
}

// Writes the codes of the n letters from letters on to codes.
inline void code_letters(const char* letters, size_t n, uint8_t* codes) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i letter_c = _mm_set1_epi8('C');
    const __m128i letter_g = _mm_set1_epi8('G');
    const __m128i letter_t = _mm_set1_epi8('T');
    const __m128i one = _mm_set1_epi8(1);
    const __m128i two = _mm_set1_epi8(2);
    const __m128i three = _mm_set1_epi8(3);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + i));
        __m128i c = _mm_and_si128(_mm_cmpeq_epi8(v, letter_c), one);
        __m128i g = _mm_and_si128(_mm_cmpeq_epi8(v, letter_g), two);
        __m128i t = _mm_and_si128(_mm_cmpeq_epi8(v, letter_t), three);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), _mm_or_si128(_mm_or_si128(c, g), t));
    }
#endif
    for (; i < n; ++i) {
        codes[i] = code_of(letters[i]);
    }
}

#endif  // VELKOR_BASE_CODES_H
