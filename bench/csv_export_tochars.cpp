// Second reference CSV writer for the benchmarks: std::to_chars for every number, one fwrite per line.
#include "csv_export.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "geometry.h"

namespace {

char* put(char* out, char* end, double v, std::chars_format format) {
    return std::to_chars(out, end, v, format, 6).ptr;
}

void write_line(FILE* file, char strand, size_t index, const SpiralPoint& p, const char* name) {
    char line[2048];
    char* end = line + sizeof line;
    char* out = line;
    *out++ = strand;
    *out++ = ',';
    out = std::to_chars(out, end, index).ptr;
    *out++ = ',';
    out = put(out, end, p.x, std::chars_format::fixed);
    *out++ = ',';
    out = put(out, end, p.y, std::chars_format::fixed);
    *out++ = ',';
    out = put(out, end, p.z, std::chars_format::fixed);
    *out++ = ',';
    out = put(out, end, p.phase, std::chars_format::fixed);
    *out++ = ',';
    out = put(out, end, p.amplitude, std::chars_format::scientific);
    *out++ = ',';
    out = std::to_chars(out, end, p.geometry).ptr;
    *out++ = ',';
    *out++ = p.base;
    *out++ = ',';
    size_t n = strlen(name);
    memcpy(out, name, n);
    out += n;
    *out++ = '\n';
    fwrite(line, 1, static_cast<size_t>(out - line), file);
}

}  // namespace

void export_csv(const SpiralState* state, const char* path) {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    fputs(kCsvHeader, file);
    for (size_t i = 0; i < state->count; ++i) {
        const char* name = kGeometries[state->strand1[i].geometry].name;
        write_line(file, '1', i, state->strand1[i], name);
        write_line(file, '2', i, state->strand2[i], name);
    }
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
