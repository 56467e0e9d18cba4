// The plain kernels: one character, one code and one lag at a time. They serve where no vector
// instructions are built, and finish the stretches the vector kernels leave.
#include "base_codes.h"
#include "kernels.h"

namespace {

// The folded byte is stored even when it is no letter, so a caller must test the result before
// using it.
inline bool fold_letter(unsigned char c, char* letter) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    *letter = static_cast<char>(c);
    return c >= 'A' && c <= 'Z';
}

}  // namespace

bool append_letters_plain(const char* p, const char* end, char* out, uint64_t* length) {
    uint64_t n = *length;
    for (; p < end; ++p) {
        // A NUL ends the whole load, not just this stretch; the letters before it still count in
        // *length.
        if (*p == '\0') {
            *length = n;
            return false;
        }
        char letter;
        // Letters past kMaxBases are dropped, but the scan goes on, so a later NUL is still
        // reported.
        if (fold_letter(static_cast<unsigned char>(*p), &letter) && n < kMaxBases) {
            out[n++] = letter;
        }
    }
    *length = n;
    return true;
}

void code_and_pack_plain(const char* letters, size_t n, uint8_t* codes, uint8_t* kmers, uint16_t* fives) {
    for (size_t i = 0; i < n; ++i) {
        // The caller sets codes[0..2], the three codes before the first letter.
        codes[3 + i] = static_cast<uint8_t>(base_code(letters[i]));
    }
    pack_codes_from(0, n, codes, kmers, fives);
}

void pack_codes_from(size_t j, size_t n, const uint8_t* codes, uint8_t* kmers, uint16_t* fives) {
    for (size_t i = j; i < n; ++i) {
        // Codes 0, 1, 2, 3 give 0 + 16 + 8 + 3 = 27.
        kmers[i] = static_cast<uint8_t>(codes[i] << 6 | codes[i + 1] << 4 | codes[i + 2] << 2 | codes[i + 3]);
    }
    // j must be even, or the entry that straddles it is computed again from here.
    for (size_t q = j / 2; 2 * q + 1 < n; ++q) {
        fives[q] = static_cast<uint16_t>(codes[2 * q] << 8 | kmers[2 * q + 1]);
    }
}

uint64_t hash_letters_plain(uint64_t h, const unsigned char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h = h * 33 + s[i];
    }
    return h;
}

void compare_lags_plain(const char* seq, uint64_t from, uint64_t to, uint64_t matches[32]) {
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        uint64_t found = 0;
        // Starting at lag or later keeps j - lag from wrapping below zero.
        for (uint64_t j = from > lag ? from : lag; j < to; ++j) {
            found += seq[j] == seq[j - lag] ? 1 : 0;
        }
        // Added, not assigned, so successive ranges accumulate.
        matches[lag - 1] += found;
    }
}
