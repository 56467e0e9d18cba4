#include "strands.h"

#include <cmath>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "geometry.h"
#include "phi_math.h"

namespace {

constexpr double kStrand2Shift = 0.5;  // added to x, subtracted from y

// Golden-angle steps in radians: multiply by the angle in degrees, then by pi, then divide.
double golden_steps(double steps) {
    return steps * kGoldenAngleDegrees * kPi / 180.0;
}

// Offset taken from the base at (i + j) mod length: its code's last decimal digit in steps of 0.001.
// With i below the length and j at most 2, the remainder is at most two subtractions away.
double base_offset(const Genome* genome, size_t i, size_t j, int32_t g) {
    size_t position = i + j;
    while (position >= genome->length) {
        position -= genome->length;
    }
    int8_t v = static_cast<int8_t>(genome->sequence[position]);
    int d = v % 10;
    return static_cast<double>(d) * 0.001 * static_cast<double>(g + 1);
}

// What both strands of index i share; the second strand's point differs only in x and y.
struct PointBasis {
    double theta;  // phase
    double r;      // radius
};

// The geometry turns of both strands, g golden-angle steps one way and the other, computed once
// per run by the very same operations instead of once per point.
struct GeometryTurns {
    double forward[kGeometryCount];
    double backward[kGeometryCount];
};

GeometryTurns make_geometry_turns() {
    GeometryTurns turns;
    for (int32_t g = 0; g < kGeometryCount; ++g) {
        turns.forward[g] = golden_steps(static_cast<double>(g));
        turns.backward[g] = golden_steps(static_cast<double>(0 - g));
    }
    return turns;
}

PointBasis fill_strand1_point(SpiralPoint* out, size_t i, char c, const Genome* genome, double s,
                              const GeometryTurns& turns) {
    int32_t g = geometry_for_base(c);
    const GeometryInfo& row = kGeometries[g];
    double theta = golden_steps(static_cast<double>(i));
    double t = static_cast<double>(i) / static_cast<double>(genome->length);
    double z0 = sin(t * kPi * 4.0) * 2.0 + t * 8.0;
    double r = s * (1.0 - pow(t, 1.5));
    r = fmax(r, 0.5);
    double psi = turns.forward[g];
    double amplitude =
        dn_operator(static_cast<double>(g), t, r, row.radius_exponent, 1.0 + row.omega_offset, 2.0);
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
    return PointBasis{theta, r};
}

// The first n points of a fresh array are about to be written: one call maps their pages, where
// writing them would take a fault per page. Only whole pages inside those points are asked for,
// and a kernel without the call changes nothing but the speed.
void map_before_writing(SpiralPoint* points, size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = 4096;
    uintptr_t start = (reinterpret_cast<uintptr_t>(points) + page - 1) & ~(page - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(points + n) & ~(page - 1);
    if (end > start + 64 * page) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
#else
    (void)points;
    (void)n;
#endif
}

}  // namespace

void compute_strand_point(SpiralPoint* out, size_t i, char c, const Genome* genome, double s) {
    fill_strand1_point(out, i, c, genome, s, make_geometry_turns());
}

void generate_strand_range(SpiralPoint* strand1, SpiralPoint* strand2, const Genome* genome, size_t first,
                           size_t count) {
    const GeometryTurns turns = make_geometry_turns();
    map_before_writing(strand1, count);
    map_before_writing(strand2, count);
    for (size_t k = 0; k < count; ++k) {
        size_t i = first + k;
        char c = genome->sequence[i];
        // Strand 2 starts as the same point: the same inputs give the same values, so the
        // amplitude and the rest are computed once and copied.
        PointBasis basis = fill_strand1_point(&strand1[k], i, c, genome, kRadiusScale, turns);
        const SpiralPoint& one = strand1[k];
        double psi2 = turns.backward[one.geometry];
        double x = basis.r * cos(basis.theta + psi2) + kStrand2Shift;
        double y = basis.r * sin(basis.theta + psi2) - kStrand2Shift;
        // Copied only now: read back at once, the point's fresh stores would hold up the copy.
        SpiralPoint& two = strand2[k];
        two = one;
        two.x = x;
        two.y = y;
    }
}

void generate_strands(SpiralState* state, const Genome* genome, size_t requested) {
    size_t n = requested < genome->length ? requested : genome->length;
    generate_strand_range(state->strand1, state->strand2, genome, 0, n);
    state->count = n;
}
