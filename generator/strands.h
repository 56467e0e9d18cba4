// Strand point generation: one point per base and strand on a golden-angle spiral.
#pragma once

#include <cstddef>

#include "fasta_reader.h"
#include "spiral_state.h"

constexpr double kGoldenAngleDegrees = 137.50776405003785;
constexpr double kRadiusScale = 15.0;

// Fills out with the strand-1 point of index i (below the genome's length) for base c: with
// t = i / length and g = geometry_for_base(c), phase theta = i golden-angle steps in radians,
// radius r = max(s (1 - t^1.5), 0.5), x and y = r cos and r sin of theta + g golden-angle steps,
// z = 2 sin(4 pi t) + 8 t, amplitude = dn_operator of row g at t; x, y and z add the offsets of
// the bases at i, i + 1 and i + 2 (wrapping at the end). generate_strands makes strand 2 from it.
void compute_strand_point(SpiralPoint* out, size_t i, char c, const Genome* genome, double s);

// Fills both strands for the first min(requested, length) bases and sets count; requested <= capacity.
void generate_strands(SpiralState* state, const Genome* genome, size_t requested);

// Writes the points of indices first to first + count - 1 (all below the genome's length) to
// strand1[0..count) and strand2[0..count): the very points generate_strands makes at those
// indices, so a run cut into ranges gives the whole run's points bit for bit.
void generate_strand_range(SpiralPoint* strand1, SpiralPoint* strand2, const Genome* genome, size_t first,
                           size_t count);
