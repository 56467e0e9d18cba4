#include "strands.h"

#include <cmath>
#include <cstdint>

#include "geometry.h"
#include "phi_math.h"

namespace {

constexpr double kStrand2Shift = 0.5;  // added to x, subtracted from y

// Golden-angle steps in radians: multiply by the angle in degrees, then by pi, then divide.
double golden_steps(double steps) {
    return steps * kGoldenAngleDegrees * kPi / 180.0;
}

double spiral_radius(double t, double s) {
    double r = s * (1.0 - pow(t, 1.5));
    return fmax(r, 0.5);
}

// Offset taken from the base at (i + j) mod length: its code's last decimal digit in steps of 0.001.
double base_offset(const Genome *genome, size_t i, size_t j, int32_t g) {
    int8_t v = static_cast<int8_t>(genome->sequence[(i + j) % genome->length]);
    int d = v % 10;
    return static_cast<double>(d) * 0.001 * static_cast<double>(g + 1);
}

}  // namespace

void compute_strand_point(SpiralPoint *out, size_t i, char c, const Genome *genome, double s) {
    int32_t g = geometry_for_base(c);
    const GeometryInfo &row = kGeometries[g];
    double theta = golden_steps(static_cast<double>(i));
    double t = static_cast<double>(i) / static_cast<double>(genome->length);
    double z0 = sin(t * kPi * 4.0) * 2.0 + t * 8.0;
    double r = spiral_radius(t, s);
    double psi = golden_steps(static_cast<double>(g));
    double amplitude = dn_operator(static_cast<double>(g), t, r, row.radius_exponent,
                                   1.0 + row.omega_offset, 2.0);
    double o0 = base_offset(genome, i, 0, g);
    double o1 = base_offset(genome, i, 1, g);
    double o2 = base_offset(genome, i, 2, g);
    out->x = r * cos(theta + psi) + o0;
    out->y = r * sin(theta + psi) + o1;
    out->z = z0 + o2;
    out->phase = theta;
    out->amplitude = amplitude;
    out->geometry = g;
    out->base = c;
}

void generate_strands(SpiralState *state, const Genome *genome, size_t requested) {
    size_t n = requested < genome->length ? requested : genome->length;
    for (size_t i = 0; i < n; ++i) {
        char c = genome->sequence[i];
        compute_strand_point(&state->strand1[i], i, c, genome, kRadiusScale);
        compute_strand_point(&state->strand2[i], i, c, genome, kRadiusScale);
        int32_t g = geometry_for_base(c);
        double psi2 = golden_steps(static_cast<double>(0 - g));
        double theta = golden_steps(static_cast<double>(i));
        double t = static_cast<double>(i) / static_cast<double>(genome->length);
        double r2 = spiral_radius(t, kRadiusScale);
        state->strand2[i].x = r2 * cos(theta + psi2) + kStrand2Shift;
        state->strand2[i].y = r2 * sin(theta + psi2) - kStrand2Shift;
    }
    state->count = n;
}
