// Hot kernels of helixgen: the number formatters against snprintf, both CSV lines of an index at
// once, and strand generation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "csv_line_pair.h"
#include "fasta_reader.h"
#include "geometry.h"
#include "number_format.h"
#include "phi_math.h"
#include "spiral_state.h"
#include "strands.h"

namespace {

// Times the number formatters and snprintf on the same prepared values, then the line-pair writer
// and strand generation on a synthetic genome. Inputs come from fixed formulas, so every run
// measures the same data. Setup such as filling the Fibonacci cache and allocating the spiral
// stays outside the timed loops, and results go to DoNotOptimize so that the compiler keeps the
// work.
std::vector<double> sample_values(double lo, double hi, bool log_scale) {
    // A power of two, because the benchmarks wrap their index with & 4095; the size and that mask
    // must change together.
    std::vector<double> values(4096);
    uint64_t s = 99;
    for (double& v : values) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, which a double holds exactly, so u lies in [0, 1).
        double u = static_cast<double>(s >> 11) * 0x1.0p-53;
        // On the log scale lo and hi are powers of ten: with -8 and 2, a u of 0.5 gives 10 to the
        // -3, or 0.001.
        v = log_scale ? std::pow(10.0, lo + (hi - lo) * u) : lo + (hi - lo) * u;
    }
    return values;
}

const std::vector<double> kCoordinates = sample_values(-15.0, 15.0, false);
const std::vector<double> kAmplitudes = sample_values(-8.0, 2.0, true);

void BM_FormatFixed6(benchmark::State& state) {
    char out[kMaxNumberText];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_fixed6(out, kCoordinates[k++ & 4095]));
    }
}
BENCHMARK(BM_FormatFixed6);

void BM_SnprintfFixed6(benchmark::State& state) {
    char out[kMaxNumberText];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(out, sizeof out, "%.6f", kCoordinates[k++ & 4095]));
    }
}
BENCHMARK(BM_SnprintfFixed6);

void BM_FormatSci6(benchmark::State& state) {
    char out[kMaxNumberText];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_sci6(out, kAmplitudes[k++ & 4095]));
    }
}
BENCHMARK(BM_FormatSci6);

void BM_SnprintfSci6(benchmark::State& state) {
    char out[kMaxNumberText];
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(out, sizeof out, "%.6e", kAmplitudes[k++ & 4095]));
    }
}
BENCHMARK(BM_SnprintfSci6);

// n bases of A, C, G and T in a fixed order that is not periodic in short strides.
std::string bench_sequence(size_t n) {
    std::string sequence(n, 'A');
    static const char kBases[] = "ACGT";
    for (size_t i = 0; i < n; ++i) {
        // Starts ATGGCA and then repeats, since moving i on by 6 adds 42 + 2 = 44, a multiple of
        // 4.
        sequence[i] = kBases[(i * 7 + i / 3) % 4];
    }
    return sequence;
}

// Both lines of each index of a generated spiral, as the CSV writer asks for them, into a block
// that starts over when full.
void BM_WriteLinePair(benchmark::State& state) {
    init_fibonacci_cache();
    const size_t n = 100000;
    std::string sequence = bench_sequence(n);
    // Points into sequence's own buffer, so sequence must outlive it and it is not handed to
    // free_genome.
    Genome genome{sequence.data(), n, nullptr};
    SpiralState* spiral = create_spiral_state(n);
    generate_strands(spiral, &genome, n);
    // Zero-filled slots, so the bytes after a name are zero; a name must fit in 16 bytes, as the
    // memcpy checks no bound.
    char names[kGeometryCount][16] = {};
    for (int g = 0; g < kGeometryCount; ++g) {
        memcpy(names[g], kGeometries[g].name, strlen(kGeometries[g].name));
    }
    // The index text stays the same seven digits whatever i is; the 7 passed in LinePairText must
    // match its length.
    char index[24] = "1234567";
    static char block[1 << 18];
    char* out = block;
    size_t i = 0;
    for (auto _ : state) {
        // Checked before the write, so each pair starts with at least kLinePairRoom bytes ahead of
        // it.
        if (out > block + sizeof block - kLinePairRoom) {
            out = block;
        }
        const SpiralPoint& first = spiral->strand1[i];
        LinePairText text{index, 7, names[first.geometry], strlen(kGeometries[first.geometry].name)};
        char* end = write_line_pair(out, text, first, spiral->strand2[i]);
        // On a null result out stays put, and the next pair overwrites whatever was written there.
        out = end != nullptr ? end : out;
        i = i + 1 < n ? i + 1 : 0;
    }
    benchmark::DoNotOptimize(out);
    free_spiral_state(spiral);
}
BENCHMARK(BM_WriteLinePair);

void BM_GenerateStrands(benchmark::State& state) {
    init_fibonacci_cache();
    size_t n = static_cast<size_t>(state.range(0));
    std::string sequence = bench_sequence(n);
    Genome genome{sequence.data(), n, nullptr};
    SpiralState* spiral = create_spiral_state(n);
    // Each pass refills the same arrays, so allocation is not timed.
    for (auto _ : state) {
        generate_strands(spiral, &genome, n);
        benchmark::DoNotOptimize(spiral->strand2[n - 1].x);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    free_spiral_state(spiral);
}
BENCHMARK(BM_GenerateStrands)->Arg(100000);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
