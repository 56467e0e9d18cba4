// helixgen_floor: the work helixgen cannot avoid, for comparison with the whole program.
//
//   helixgen_floor FASTA POINTS OUT.csv BYTES
//
// Loads the genome with helixgen's own loader, makes for each of the first POINTS bases the
// mathematics library calls that helixgen makes, with the same arguments and in the same order,
// and writes BYTES bytes (the size of helixgen's CSV for the same run) to OUT.csv in blocks, with
// no formatting. Nothing is stored per point. The time of this process is helixgen's floor.
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fasta_reader.h"
#include "geometry.h"
#include "phi_math.h"
#include "strands.h"

namespace {

constexpr size_t kBlockSize = 1 << 18;
char block[kBlockSize];

double golden_steps(double steps) {
    return steps * kGoldenAngleDegrees * kPi / 180.0;
}

// One index: strand 1's sine of the height, its radius, the D_n amplitude (a cached Fibonacci
// value at integral arguments, as helixgen's), both strands' cosine and sine.
double libm_calls(size_t i, char c, const Genome* genome) {
    int32_t g = geometry_for_base(c);
    const GeometryInfo& row = kGeometries[g];
    double theta = golden_steps(static_cast<double>(i));
    double t = static_cast<double>(i) / static_cast<double>(genome->length);
    double z0 = sin(t * kPi * 4.0);
    double r = fmax(15.0 * (1.0 - pow(t, 1.5)), 0.5);
    double x = static_cast<double>(g) + t;
    double f = 0.0;
    if (floor(x) != x) {
        f = pow(kPhi, x) / kSqrt5 - pow(kInversePhi, x) * cos(kPi * x);
    }
    double power = pow(2.0, x);
    double radicand = fmax(kPhi * fabs(f) * power * floor(x) * (1.0 + row.omega_offset), 1e-15);
    double amplitude = sqrt(radicand) * pow(r, row.radius_exponent);
    double psi = golden_steps(static_cast<double>(g));
    double s1 = cos(theta + psi) + sin(theta + psi);
    double psi2 = golden_steps(static_cast<double>(0 - g));
    double s2 = cos(theta + psi2) + sin(theta + psi2);
    return z0 + amplitude + s1 + s2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("Usage: helixgen_floor FASTA POINTS OUT.csv BYTES\n", stderr);
        return 2;
    }
    init_fibonacci_cache();
    Genome* genome = load_genome(argv[1]);
    if (genome == nullptr) {
        return 1;
    }
    size_t requested = strtoull(argv[2], nullptr, 10);
    size_t n = requested < genome->length ? requested : genome->length;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += libm_calls(i, genome->sequence[i], genome);
    }

    FILE* file = fopen(argv[3], "w");
    if (file == nullptr) {
        return 1;
    }
    for (size_t k = 0; k < kBlockSize; ++k) {
        block[k] = "0123456789,.\n"[k % 13];
    }
    unsigned long long left = strtoull(argv[4], nullptr, 10);
    int fd = fileno(file);
    while (left > 0) {
        size_t size = left < kBlockSize ? static_cast<size_t>(left) : kBlockSize;
        ssize_t written = write(fd, block, size);
        if (written <= 0) {
            return 1;
        }
        left -= static_cast<unsigned long long>(written);
    }
    if (fclose(file) != 0) {
        return 1;
    }
    printf("floor: %zu points, %s bytes, checksum %.17g\n", n, argv[4], sum);
    free_genome(genome);
    return 0;
}
