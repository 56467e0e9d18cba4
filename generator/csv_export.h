// CSV file of every generated point of both strands, interleaved by index.
#pragma once

#include <cstddef>

#include "number_format.h"
#include "spiral_csv_format.h"
#include "spiral_state.h"

// The file's first line.
constexpr char kCsvHeader[] = SPIRAL_CSV_HEADER;

// Room the two lines of one index take at most, scratch bytes past their end included.
constexpr size_t kCsvPairRoom = 2 * (2 * 32 + 6 * (kMaxNumberText + 1) + 64);

// Writes the file at path and confirms on standard output; a file that cannot be created or
// written is reported on standard error instead, and the run goes on.
void export_csv(const SpiralState* state, const char* path);

// Writes the two lines of each of count indices at out, the first numbered first_index, from
// strand1[k] and strand2[k], as export_csv writes them; out has count * kCsvPairRoom bytes of
// room. Returns the end of the text; bytes past it may have been written as scratch.
char* write_csv_rows(char* out, const SpiralPoint* strand1, const SpiralPoint* strand2, size_t count,
                     size_t first_index);
