#include "csv_export.h"

#include <cstdio>
#include <cstring>

#include "geometry.h"
#include "number_format.h"
#include "output_file.h"

namespace {

constexpr const char kHeader[] = "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n";

// Lines are assembled here and written in large blocks: the file is streamed, never held whole.
constexpr size_t kBlockSize = 1 << 20;
constexpr size_t kMaxLine = 2 * 32 + 6 * (kMaxNumberText + 1) + 64;  // generous bound of one line

char block[kBlockSize];

struct NameText {
    const char *text;
    size_t length;
};

// One line, as "S,%zu,%.6f,%.6f,%.6f,%.6f,%.6e,%d,%c,%s\n" with S the strand digit.
char *write_line(char *out, char strand, size_t index, const SpiralPoint &p, const NameText &name) {
    *out++ = strand;
    *out++ = ',';
    out = format_u64(out, index);
    *out++ = ',';
    out = format_fixed6(out, p.x);
    *out++ = ',';
    out = format_fixed6(out, p.y);
    *out++ = ',';
    out = format_fixed6(out, p.z);
    *out++ = ',';
    out = format_fixed6(out, p.phase);
    *out++ = ',';
    out = format_sci6(out, p.amplitude);
    *out++ = ',';
    out = format_i32(out, p.geometry);
    *out++ = ',';
    *out++ = p.base;
    *out++ = ',';
    memcpy(out, name.text, name.length);
    out += name.length;
    *out++ = '\n';
    return out;
}

}  // namespace

void export_csv(const SpiralState *state, const char *path) {
    OutputFile output;
    if (open_output_file(path, &output) != 0) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    FILE *file = output.file;
    NameText names[kGeometryCount];
    for (int g = 0; g < kGeometryCount; ++g) {
        names[g] = NameText{kGeometries[g].name, strlen(kGeometries[g].name)};
    }

    char *out = block;
    memcpy(out, kHeader, sizeof kHeader - 1);
    out += sizeof kHeader - 1;
    for (size_t i = 0; i < state->count; ++i) {
        if (static_cast<size_t>(block + kBlockSize - out) < 2 * kMaxLine) {
            fwrite(block, 1, static_cast<size_t>(out - block), file);
            out = block;
        }
        // Both lines name the geometry of the strand-1 point.
        const NameText &name = names[state->strand1[i].geometry];
        out = write_line(out, '1', i, state->strand1[i], name);
        out = write_line(out, '2', i, state->strand2[i], name);
    }
    fwrite(block, 1, static_cast<size_t>(out - block), file);

    // A full disk must not pass for a complete file, nor cost the earlier one.
    if (commit_output_file(&output) != 0) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
