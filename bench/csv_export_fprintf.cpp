// Reference CSV writer for the benchmarks: one fprintf per line, as plain as it gets.
#include "csv_export.h"

#include <cstdio>

#include "geometry.h"

// Writes the header, then strand 1's line and strand 2's line for each index, both with the
// geometry name of strand 1's point. A count of 0 leaves a file with the header alone.
void export_csv(const SpiralState* state, const char* path) {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    fputs(kCsvHeader, file);
    for (size_t i = 0; i < state->count; ++i) {
        const SpiralPoint& a = state->strand1[i];
        const SpiralPoint& b = state->strand2[i];
        const char* name = kGeometries[a.geometry].name;
        fprintf(file, SPIRAL_CSV_LINE, SPIRAL_CSV_VALUES(1, i, a, name));
        fprintf(file, SPIRAL_CSV_LINE, SPIRAL_CSV_VALUES(2, i, b, name));
    }
    // Read before fclose, which ends the stream's life; fclose is tested too, since flushing the
    // last buffered bytes can fail.
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
