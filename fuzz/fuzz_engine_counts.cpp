// The engine's passes over the letters at every vector level against the plain loops: base
// classes, djb2 hash, tetramers, trimers and the matches of the 32 lags, with the letters handed
// over in three arrivals as the loader hands them (an arrival may be empty, or the whole), and
// the transition matrix built from the tetramers, for a sequence of letters made of the input.
#include <string.h>

#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "fuzz_support.h"
#include "genome_counts.h"
#include "plain_engine.h"

namespace {

// Every letter costs about 40 sanitized steps at the plain level alone (one per lag), so the
// sequences stay short. The passes' blocks of 4096 letters and rounds of 8160 positions are left
// to the unit tests, which feed every size of stretch over several of them.
constexpr size_t kMaxInput = 2 + 512;

std::vector<SimdLevel> levels;
std::vector<char> sequence;
EngineState state;  // only sequence, length, tetramer_counts and transition are used

// Mostly A, C, G and T, as genomes are; the other letters from the top of the byte range.
char letter_of(uint8_t b) {
    return b < 208 ? "ACGT"[b & 3] : static_cast<char>('A' + b % 26);
}

void check_counts(const LetterCounts& counted, const PlainCounts& plain) {
    FUZZ_CHECK(memcmp(counted.classes, plain.classes, sizeof plain.classes) == 0);
    FUZZ_CHECK(counted.hash == plain.hash);
    FUZZ_CHECK(memcmp(counted.tetramers, plain.tetramers, sizeof plain.tetramers) == 0);
    FUZZ_CHECK(memcmp(counted.trimers, plain.trimers, sizeof plain.trimers) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
    levels = available_levels();  // names any level left out on standard output
    sequence.reserve(kMaxInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    // The first two bytes pick where the letters arrive; the rest are the letters.
    uint64_t length = size > 2 ? size - 2 : 0;
    sequence.resize(length + 1);
    for (uint64_t i = 0; i < length; ++i) {
        sequence[i] = letter_of(data[2 + i]);
    }
    sequence[length] = '\0';  // as the loader leaves it
    const char* seq = sequence.data();
    uint64_t first_arrival = size > 0 ? data[0] * 37u % (length + 1) : 0;
    uint64_t second_arrival =
        size > 1 ? first_arrival + data[1] * 61u % (length - first_arrival + 1) : length;

    PlainCounts plain;
    plain_count(seq, length, &plain);
    double autocorrelation[32];
    uint64_t plain_matches[32];
    plain_autocorrelation(seq, length, autocorrelation, plain_matches);
    double plain_transition[4][4];
    plain_transition_matrix(seq, length, plain_transition);

    for (SimdLevel level : levels) {
        LetterCounts counted;
        uint64_t matches[32];
        GenomeCounts* counts = create_genome_counts(level);
        FUZZ_CHECK(counts != nullptr);
        count_arrived_letters(counts, seq, first_arrival);
        count_arrived_letters(counts, seq, second_arrival);
        finish_letter_counts(counts, seq, length, &counted);
        check_counts(counted, plain);
        finish_lag_matches(counts, seq, length, matches);
        FUZZ_CHECK(memcmp(matches, plain_matches, sizeof matches) == 0);
        free_genome_counts(counts);
    }
    // The matrix has no levels of its own: once, from the tetramers that every level agreed on.
    state.sequence = sequence.data();
    state.length = length;
    memcpy(state.tetramer_counts, plain.tetramers, sizeof state.tetramer_counts);
    build_transition_matrix(&state);
    FUZZ_CHECK(memcmp(state.transition, plain_transition, sizeof plain_transition) == 0);
    return 0;
}
