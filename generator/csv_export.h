// CSV file of every generated point of both strands, interleaved by index.
#pragma once

#include "spiral_state.h"

// Writes the file at path and confirms on standard output; a file that cannot be created or
// written is reported on standard error instead, and the run goes on.
void export_csv(const SpiralState* state, const char* path);
