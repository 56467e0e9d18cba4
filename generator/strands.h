// Strand point generation: one point per base and strand on a golden-angle spiral.
#pragma once

#include <cstddef>

#include "fasta_reader.h"
#include "spiral_state.h"

constexpr double kGoldenAngleDegrees = 137.50776405003785;
constexpr double kRadiusScale = 15.0;

// Fills out for index i (below the genome's length) with base c and radius scale s.
void compute_strand_point(SpiralPoint *out, size_t i, char c, const Genome *genome, double s);

// Fills both strands for the first min(requested, length) bases and sets count; requested <= capacity.
void generate_strands(SpiralState *state, const Genome *genome, size_t requested);
