// helixgen's stages on arbitrary bytes given as a FASTA file: load, create the spiral state,
// generate both strands, print the statistics and the examples, write the CSV, release.
#include <string.h>

#include "console_report.h"
#include "csv_export.h"
#include "fasta_reader.h"
#include "fuzz_support.h"
#include "phi_math.h"
#include "spiral_state.h"
#include "statistics.h"
#include "strands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
    init_fibonacci_cache();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_input(data, size);
    Genome* genome = load_genome(fuzz_input_path());
    if (fuzz_compression(data, size) != nullptr) {
        FUZZ_CHECK(genome == nullptr);  // a compressed file is refused
        return 0;
    }
    FUZZ_CHECK(genome != nullptr);  // any other readable file loads
    FUZZ_CHECK(genome->sequence != nullptr);
    FUZZ_CHECK(genome->sequence[genome->length] == '\0');
    const std::string expected = fuzz_expected_sequence(data, size);
    FUZZ_CHECK(genome->length == expected.size());
    FUZZ_CHECK(memcmp(genome->sequence, expected.data(), expected.size()) == 0);
    if (genome->name != nullptr)
        FUZZ_CHECK(strchr(genome->name, '\n') == nullptr);

    // Sometimes more points are asked for than there are bases.
    size_t requested = genome->length + size % 3;
    SpiralState* state = create_spiral_state(requested);
    FUZZ_CHECK(state != nullptr);
    generate_strands(state, genome, requested);
    FUZZ_CHECK(state->count == genome->length);
    for (size_t i = 0; i < state->count; ++i) {
        const SpiralPoint& p1 = state->strand1[i];
        const SpiralPoint& p2 = state->strand2[i];
        FUZZ_CHECK(p1.geometry >= 0 && p1.geometry <= 7);
        FUZZ_CHECK(p1.base == genome->sequence[i]);
        FUZZ_CHECK(p2.geometry == p1.geometry && p2.base == p1.base);
    }
    print_statistics(state);
    export_csv(state, "/dev/null");
    print_examples(state);
    free_spiral_state(state);
    free_genome(genome);
    return 0;
}
