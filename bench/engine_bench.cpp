// Hot kernels of libvelkor against the plain loops they replace: loading, the counting pass, the
// transition pairs, the autocorrelation, the whole analysis, and a frame against the libm calls
// it cannot avoid.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "plain_engine.h"

namespace {

constexpr uint64_t kLargest = 16777215;

// A fixed-seed genome over A, C, G, T with about one N in a hundred letters.
std::string random_genome(uint64_t length, uint64_t seed) {
    std::string out(length, 'A');
    uint64_t s = seed;
    for (char& c : out) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        unsigned pick = static_cast<unsigned>(s >> 33) % 100;
        c = pick == 0 ? 'N' : "ACGT"[pick % 4];
    }
    return out;
}

const std::string& largest_genome() {
    static const std::string genome = random_genome(kLargest, 7);
    return genome;
}

// Scratch FASTA files of 70-letter lines, removed when the run ends.
std::vector<std::string>& scratch_files() {
    static std::vector<std::string> files;
    return files;
}

std::string write_fasta(const std::string& genome, const std::string& name) {
    std::string p = "/tmp/velkor_engine_bench_" + std::to_string(getpid()) + "_" + name + ".fasta";
    FILE* f = fopen(p.c_str(), "w");
    fputs(">bench genome\n", f);
    for (size_t i = 0; i < genome.size(); i += 70) {
        fwrite(genome.data() + i, 1, genome.size() - i < 70 ? genome.size() - i : 70, f);
        fputc('\n', f);
    }
    // On disk before any run reads it: write-back during a run would share the machine with it.
    fflush(f);
    fsync(fileno(f));
    fclose(f);
    scratch_files().push_back(p);
    return p;
}

const std::string& largest_fasta() {
    static const std::string path = write_fasta(largest_genome(), "largest");
    return path;
}

// Standard output goes to /dev/null while the analysis prints its report.
struct QuietStdout {
    int saved;
    QuietStdout() {
        fflush(stdout);
        saved = dup(1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void set_bases(benchmark::State& state, uint64_t bases) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bases));
}

// ─── loading ─────────────────────────────────────────────────────────────────

void BM_LoadFasta(benchmark::State& state) {
    const std::string& path = largest_fasta();
    for (auto _ : state) {
        LoadedGenome genome;
        load_fasta(best_simd_level(), path.c_str(), &genome, nullptr);
        benchmark::DoNotOptimize(genome.length);
        free_loaded_genome(&genome);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_LoadFasta)->Unit(benchmark::kMillisecond);

void BM_PlainLoadFasta(benchmark::State& state) {
    const std::string& path = largest_fasta();
    for (auto _ : state) {
        LoadedGenome genome;
        plain_load_fasta(path.c_str(), &genome);
        benchmark::DoNotOptimize(genome.length);
        free_loaded_genome(&genome);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_PlainLoadFasta)->Unit(benchmark::kMillisecond);

// ─── the counting pass ───────────────────────────────────────────────────────

void BM_CountGenome(benchmark::State& state) {
    const std::string& g = largest_genome();
    LetterCounts counts;
    for (auto _ : state) {
        run_counting_pass(best_simd_level(), g.data(), g.size(), &counts);
        benchmark::DoNotOptimize(counts.hash);
        benchmark::DoNotOptimize(counts.tetramers[0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_CountGenome)->Unit(benchmark::kMillisecond);

// The counting pass at each level of vector instructions (0 plain, 1 SSE2, 2 AVX2).
void BM_CountGenomeAt(benchmark::State& state) {
    SimdLevel level = static_cast<SimdLevel>(state.range(0));
    if (!simd_level_available(level)) {
        state.SkipWithError("level not available here");
        return;
    }
    const std::string& g = largest_genome();
    LetterCounts counts;
    for (auto _ : state) {
        run_counting_pass(level, g.data(), g.size(), &counts);
        benchmark::DoNotOptimize(counts.hash);
        benchmark::DoNotOptimize(counts.tetramers[0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_CountGenomeAt)->Arg(kSimdPlain)->Arg(kSimdSse2)->Arg(kSimdAvx2)->Unit(benchmark::kMillisecond);

void BM_PlainCount(benchmark::State& state) {
    const std::string& g = largest_genome();
    PlainCounts counts;
    for (auto _ : state) {
        plain_count(g.data(), g.size(), &counts);
        benchmark::DoNotOptimize(counts.hash);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_PlainCount)->Unit(benchmark::kMillisecond);

// From the tetramer counts, which the counting pass gathers before it.
void BM_TransitionMatrix(benchmark::State& state) {
    std::string g = largest_genome();
    EngineState engine{};
    engine.sequence = g.data();
    engine.length = g.size();
    fill_kmer_counts(&engine);
    for (auto _ : state) {
        build_transition_matrix(&engine);
        benchmark::DoNotOptimize(engine.transition[0][0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_TransitionMatrix)->Unit(benchmark::kMillisecond);

void BM_PlainTransitionMatrix(benchmark::State& state) {
    const std::string& g = largest_genome();
    double transition[4][4];
    for (auto _ : state) {
        plain_transition_matrix(g.data(), g.size(), transition);
        benchmark::DoNotOptimize(transition[0][0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_PlainTransitionMatrix)->Unit(benchmark::kMillisecond);

// ─── autocorrelation ─────────────────────────────────────────────────────────

void BM_Autocorrelation(benchmark::State& state) {
    std::string g = largest_genome();
    EngineState engine{};
    engine.sequence = g.data();
    engine.length = g.size();
    for (auto _ : state) {
        run_autocorrelation(&engine);
        benchmark::DoNotOptimize(engine.autocorrelation[0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_Autocorrelation)->Unit(benchmark::kMillisecond);

void BM_LagMatchesAt(benchmark::State& state) {
    SimdLevel level = static_cast<SimdLevel>(state.range(0));
    if (!simd_level_available(level)) {
        state.SkipWithError("level not available here");
        return;
    }
    const std::string& g = largest_genome();
    uint64_t matches[32];
    for (auto _ : state) {
        run_lag_pass(level, g.data(), g.size(), matches);
        benchmark::DoNotOptimize(matches[0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_LagMatchesAt)->Arg(kSimdPlain)->Arg(kSimdSse2)->Arg(kSimdAvx2)->Unit(benchmark::kMillisecond);

void BM_PlainAutocorrelation(benchmark::State& state) {
    const std::string& g = largest_genome();
    double autocorrelation[32];
    for (auto _ : state) {
        plain_autocorrelation(g.data(), g.size(), autocorrelation);
        benchmark::DoNotOptimize(autocorrelation[0]);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_PlainAutocorrelation)->Unit(benchmark::kMillisecond);

// ─── the whole analysis ──────────────────────────────────────────────────────

void BM_AnalyzeGenome(benchmark::State& state) {
    std::string g = largest_genome();
    EngineState engine{};
    QuietStdout quiet;
    for (auto _ : state) {
        engine.sequence = g.data();
        engine.length = g.size();
        run_analysis(&engine);
        benchmark::DoNotOptimize(engine.sequence_hash);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_AnalyzeGenome)->Unit(benchmark::kMillisecond);

void BM_PlainAnalyzeGenome(benchmark::State& state) {
    std::string g = largest_genome();
    EngineState engine{};
    for (auto _ : state) {
        engine.sequence = g.data();
        engine.length = g.size();
        plain_analyze_genome(&engine);
        benchmark::DoNotOptimize(engine.sequence_hash);
    }
    set_bases(state, kLargest);
}
BENCHMARK(BM_PlainAnalyzeGenome)->Unit(benchmark::kMillisecond);

// ─── init_engine as a whole, at three sizes ──────────────────────────────────

// Loading, analysis and the cell array, as the host's call does, on a file of file_bases bases
// of which the engine keeps kept; the report goes to /dev/null.
void time_init_engine(benchmark::State& state, uint64_t file_bases, uint64_t kept) {
    // One file for every repetition of a size.
    static std::map<uint64_t, std::string> files;
    if (files.count(file_bases) == 0) {
        files[file_bases] = write_fasta(random_genome(file_bases, 3), std::to_string(file_bases));
    }
    const std::string& path = files[file_bases];
    EngineState engine{};
    QuietStdout quiet;
    for (auto _ : state) {
        int32_t result = init_engine_state(&engine, path.c_str());
        benchmark::DoNotOptimize(result);
        cleanup_engine_state(&engine);
    }
    set_bases(state, kept);
}

void BM_InitEngine(benchmark::State& state) {
    uint64_t bases = static_cast<uint64_t>(state.range(0));
    time_init_engine(state, bases, bases);
}
BENCHMARK(BM_InitEngine)->Arg(1000000)->Arg(4600000)->Arg(16777215)->Unit(benchmark::kMillisecond);

// A file of 100,000,000 bases: init_engine keeps the first 16,777,215 and reads no further, so
// this should cost what BM_InitEngine/16777215 costs.
void BM_InitEngineOnALongerFile(benchmark::State& state) {
    time_init_engine(state, static_cast<uint64_t>(state.range(0)), kMaxBases);
}
BENCHMARK(BM_InitEngineOnALongerFile)->Arg(100000000)->Unit(benchmark::kMillisecond);

// ─── frames ──────────────────────────────────────────────────────────────────

// A genome of 999,999 bases, so 599 points per frame, analysed with cell 0 active; frames start
// half-way into the genome.
struct FrameEngine {
    std::string sequence;
    std::vector<Cell> cells;
    EngineState state;
    std::vector<FrameVertex> strand1, strand2;
};

constexpr int32_t kFrameStart = 500000;

FrameEngine* frame_engine() {
    static FrameEngine* engine = [] {
        FrameEngine* e = new FrameEngine;
        e->sequence = random_genome(999999, 11);
        e->state = EngineState{};
        e->state.sequence = e->sequence.data();
        e->state.length = e->sequence.size();
        {
            QuietStdout quiet;
            run_analysis(&e->state);
        }
        e->cells.assign(static_cast<size_t>(e->state.max_cells), Cell{});
        e->cells[0].active = 1;
        e->state.cells = e->cells.data();
        e->strand1.resize(599);
        e->strand2.resize(599);
        return e;
    }();
    return engine;
}

void BM_GetFrameData(benchmark::State& state) {
    FrameEngine* e = frame_engine();
    for (auto _ : state) {
        int32_t n = generate_frame(&e->state, 0, kFrameStart, e->strand1.data(), e->strand2.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * e->state.points_per_frame));
}
BENCHMARK(BM_GetFrameData);

void BM_PlainGetFrameData(benchmark::State& state) {
    FrameEngine* e = frame_engine();
    for (auto _ : state) {
        int32_t n = plain_generate_frame(&e->state, 0, kFrameStart, e->strand1.data(), e->strand2.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * e->state.points_per_frame));
}
BENCHMARK(BM_PlainGetFrameData);

// The calls a frame cannot do without, on the very arguments the frame passes: per vertex one
// pow, the sine of the height, and a cosine and a sine per strand. The arguments are worked out
// beforehand, so the loop holds nothing but the calls.
void BM_FrameLibmCallsOnly(benchmark::State& state) {
    FrameEngine* e = frame_engine();
    const EngineState& s = e->state;
    int32_t n = s.points_per_frame;
    std::vector<double> base(static_cast<size_t>(n)), height(static_cast<size_t>(n)),
        a1(static_cast<size_t>(n)), a2(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        int32_t position = kFrameStart + j;
        double t = position;
        uint64_t p = static_cast<uint64_t>(position) % s.length;
        int32_t available = static_cast<int32_t>(s.length - p < 4 ? s.length - p : 4);
        uint8_t tetramer = static_cast<uint8_t>(
            plain_pack_kmer(s.sequence, static_cast<int32_t>(p), available) << (2 * (4 - available)));
        double offset = s.tetramer_dims[tetramer] * 2.399963229728653;
        double a = (2.399963229728653 * t) * (1.0 + s.autocorrelation[position % 32] * 0.1);
        base[static_cast<size_t>(j)] = t / static_cast<double>(s.length);
        height[static_cast<size_t>(j)] = t * 0.1;
        a1[static_cast<size_t>(j)] = a + offset;
        a2[static_cast<size_t>(j)] = a - offset;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
            sum += pow(base[j], 0.6180339887498948);
            sum += sin(height[j]);
            sum += cos(a1[j]);
            sum += sin(a1[j]);
            sum += cos(a2[j]);
            sum += sin(a2[j]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_FrameLibmCallsOnly);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : scratch_files()) {
        remove(path.c_str());
    }
    return 0;
}
