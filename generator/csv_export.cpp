#include "csv_export.h"

#include <cstdio>

#include "geometry.h"

namespace {

constexpr const char kHeader[] = "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n";

void write_point(FILE *file, int strand, size_t index, const SpiralPoint &p, const char *name) {
    fprintf(file, strand == 1 ? "1,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n"
                              : "2,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n",
            index, p.x, p.y, p.z, p.phase, p.amplitude, p.geometry, p.base, name);
}

}  // namespace

void export_csv(const SpiralState *state, const char *path) {
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    fputs(kHeader, file);
    for (size_t i = 0; i < state->count; ++i) {
        const char *name = kGeometries[state->strand1[i].geometry].name;
        write_point(file, 1, i, state->strand1[i], name);
        write_point(file, 2, i, state->strand2[i], name);
    }
    // A full disk must not pass for a complete file.
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0) {
        failed = true;
    }
    if (failed) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
