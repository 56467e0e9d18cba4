// The driver's own parts of the console report: banner, examples table, closing box.
#pragma once

#include "spiral_state.h"

void print_banner();

// The first eight points of strand 1 (fewer when fewer were generated).
void print_examples(const SpiralState* state);

void print_closing_box();
