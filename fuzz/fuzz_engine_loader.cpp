// The engine's loader at every vector level against the plain fgets loop: arbitrary bytes, given
// as a file in memory, must give the same letters and the same header at each level, or be
// refused at each level when compressed. Each input makes one file, picked by its last byte: the
// input itself (where the rules of the file's start apply: a byte-order mark, compression, the
// first piece), or the input behind a run of lines that come before any header, sized so that the
// input's middle falls where the loader's first 32 KiB read ends. The second kind also has the
// loader feed the passes over the letters as it stores them, at the widest level, and what they
// finish with is checked against the plain counts. (Every open and read of a file costs a few
// microseconds: one file of each input, read four times, is what the rate allows.)
#include <string.h>

#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "fuzz_support.h"
#include "genome_counts.h"
#include "plain_engine.h"

namespace {

constexpr size_t kMaxInput = 1 << 13;  // two pieces of 4095 characters and some
constexpr size_t kReadBlock = 32768;   // what the loader reads at a time
// The plain passes cost about 45 sanitized steps a letter, the plain lags 32 of them.
constexpr uint64_t kMaxCounted = 512;

std::vector<SimdLevel> levels;
std::vector<uint8_t> shifted;  // the second reading's file

void check_same_genome(const LoadedGenome& plain, const LoadedGenome& genome) {
    FUZZ_CHECK(genome.length == plain.length);
    FUZZ_CHECK(memcmp(genome.sequence, plain.sequence, plain.length + 1) == 0);  // the NUL too
    FUZZ_CHECK((genome.header != nullptr) == (plain.header != nullptr));
    if (plain.header != nullptr) {
        FUZZ_CHECK(strcmp(genome.header, plain.header) == 0);
    }
}

void check_counts(GenomeCounts* counts, const LoadedGenome& genome) {
    PlainCounts plain;
    plain_count(genome.sequence, genome.length, &plain);
    double autocorrelation[32];
    uint64_t plain_matches[32];
    plain_autocorrelation(genome.sequence, genome.length, autocorrelation, plain_matches);
    LetterCounts counted;
    finish_letter_counts(counts, genome.sequence, genome.length, &counted);
    FUZZ_CHECK(memcmp(counted.classes, plain.classes, sizeof plain.classes) == 0);
    FUZZ_CHECK(counted.hash == plain.hash);
    FUZZ_CHECK(memcmp(counted.tetramers, plain.tetramers, sizeof plain.tetramers) == 0);
    FUZZ_CHECK(memcmp(counted.trimers, plain.trimers, sizeof plain.trimers) == 0);
    uint64_t matches[32];
    finish_lag_matches(counts, genome.sequence, genome.length, matches);
    FUZZ_CHECK(memcmp(matches, plain_matches, sizeof matches) == 0);
}

// The file's bytes through the plain loop and through the loader at every level.
void check_file(const uint8_t* bytes, size_t size, bool compressed, bool with_counts) {
    SimdLevel widest = levels.back();
    fuzz_fill_memory_file(bytes, size);
    const char* path = fuzz_memory_file_path();
    LoadedGenome plain{};
    if (!compressed) {
        FUZZ_CHECK(plain_load_fasta(path, &plain) == 0);
    }
    for (SimdLevel level : levels) {
        bool counting = with_counts && level == widest && !compressed && plain.length <= kMaxCounted;
        GenomeCounts* counts = counting ? create_genome_counts(level) : nullptr;
        FUZZ_CHECK(!counting || counts != nullptr);
        LoadedGenome genome{};
        int32_t result = load_fasta(level, path, &genome, counts);
        if (compressed) {
            FUZZ_CHECK(result == -1 && genome.sequence == nullptr && genome.header == nullptr);
        } else {
            FUZZ_CHECK(result == 0);
            check_same_genome(plain, genome);
            if (counts != nullptr) {
                check_counts(counts, genome);
            }
        }
        free_genome_counts(counts);
        free_loaded_genome(&genome);
    }
    free_loaded_genome(&plain);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
    levels = available_levels();  // names any level left out on standard output
    shifted.reserve(kReadBlock + kMaxInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    if (size == 0 || data[size - 1] % 2 == 0) {
        check_file(data, size, fuzz_compression(data, size) != nullptr, false);
        return 0;
    }
    // Lines of at most 4095 characters, then the input from a line start, its middle at the
    // first read's end.
    size_t before = kReadBlock - size / 2;
    shifted.assign(before, 'x');
    for (size_t end = 4095; end < before; end += 4095) {
        shifted[end - 1] = '\n';
    }
    shifted[before - 1] = '\n';
    shifted.insert(shifted.end(), data, data + size);
    check_file(shifted.data(), shifted.size(), false, true);
    return 0;
}
