// Private to the engine: the 2-bit base code and the packing of k-mers, shared by the counting
// kernels, the transition matrix and frame generation.
#ifndef VELKOR_BASE_CODES_H
#define VELKOR_BASE_CODES_H

#include <stdint.h>

// The code of every byte: C 1, G 2, T 3, every other byte 0.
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

// A 0, C 1, G 2, T 3; N and every other letter fall in the A class.
inline int32_t base_code(char c) {
    return kBaseCodes.code[static_cast<unsigned char>(c)];
}

// The codes of min(count, 4) letters from sequence[start] on, two bits each, the first letter in
// the highest bits; 0 for a count of 0 or less. Reads exactly the letters it codes.
inline uint8_t pack_kmer(const char* sequence, int32_t start, int32_t count) {
    int32_t n = count < 4 ? count : 4;
    uint32_t code = 0;
    for (int32_t k = 0; k < n; ++k) {
        code = code * 4 + static_cast<uint32_t>(base_code(sequence[start + k]));
    }
    return static_cast<uint8_t>(code);
}

#endif  // VELKOR_BASE_CODES_H
