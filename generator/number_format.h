// Number formatting for the CSV file, byte for byte as glibc's printf writes it, without printf.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest text any of these writes, with room to spare.
constexpr size_t kMaxNumberText = 352;

// Each writes into out, which has room for kMaxNumberText characters, and returns the end of the
// text; no NUL is written, and the bytes past the end may be overwritten.

// As "%.6f".
char* format_fixed6(char* out, double value);

// As "%.6e".
char* format_sci6(char* out, double value);

// As "%zu" / "%d".
char* format_u64(char* out, uint64_t value);
char* format_i32(char* out, int32_t value);
