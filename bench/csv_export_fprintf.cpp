// Reference CSV writer for the benchmarks: one fprintf per line, as plain as it gets.
#include "csv_export.h"

#include <cstdio>

#include "geometry.h"

void export_csv(const SpiralState* state, const char* path) {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    fputs("strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n", file);
    for (size_t i = 0; i < state->count; ++i) {
        const SpiralPoint& a = state->strand1[i];
        const SpiralPoint& b = state->strand2[i];
        const char* name = kGeometries[a.geometry].name;
        fprintf(file, "1,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n", i, a.x, a.y, a.z, a.phase, a.amplitude,
                a.geometry, a.base, name);
        fprintf(file, "2,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n", i, b.x, b.y, b.z, b.phase, b.amplitude,
                b.geometry, b.base, name);
    }
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
