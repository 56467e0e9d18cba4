// The CSV file against snprintf: export_csv of a few pairs of points made of the input must write
// the header and then, for each index, the two lines one fprintf per line writes. The file holds
// the pairs the quick writer takes and those it declines, which the plain writer then writes
// (each column formatted on its own, strand 2's columns from z on copied where they are strand
// 1's), side by side in one block.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "csv_export.h"
#include "fuzz_points.h"
#include "fuzz_support.h"
#include "printf_lines.h"
#include "spiral_state.h"

namespace {

constexpr size_t kPairBytes = 1 + 5 * 8 + 1 + 5 * 8;  // the most read_point_pair takes
constexpr size_t kMaxPairs = 4;
constexpr size_t kMaxInput = kMaxPairs * kPairBytes;

// A file in a memory file system where there is one: export_csv writes a file beside its target
// and renames it, so it needs a folder rather than a descriptor.
const char* output_path() {
    static char path[96] = "";
    if (path[0] == '\0') {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        snprintf(path, sizeof path, "%s/helix_fuzz_%d.csv", folder, static_cast<int>(getpid()));
    }
    return path;
}

std::string read_back(const char* path) {
    std::string text;
    FILE* file = fopen(path, "rb");
    FUZZ_CHECK(file != nullptr);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    FUZZ_CHECK(fclose(file) == 0);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();  // "Exported spiral to: ..."
    atexit([] { unlink(output_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;
    }
    SpiralState* state = create_spiral_state(kMaxPairs);
    FUZZ_CHECK(state != nullptr);
    FuzzReader in{data, size, 0};
    std::string expected = kCsvHeader;
    size_t count = 0;
    while (count < kMaxPairs && (count == 0 || in.at < size)) {
        read_point_pair(&in, &state->strand1[count], &state->strand2[count]);
        expected += printf_pair(count, state->strand1[count], state->strand2[count]);
        ++count;
    }
    state->count = count;
    export_csv(state, output_path());
    free_spiral_state(state);
    FUZZ_CHECK(read_back(output_path()) == expected);
    return 0;
}
