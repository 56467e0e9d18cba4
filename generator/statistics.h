// Statistics block of the console report: point count, amplitude magnitudes, geometry shares.
#pragma once

#include "spiral_state.h"

// Prints the block for strand 1 of a generated state to standard output.
void print_statistics(const SpiralState* state);
