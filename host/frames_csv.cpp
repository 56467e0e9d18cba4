// The frames CSV writer. Floats are printed with nine significant digits so they read back
// to the same 32-bit value.
#include "frames_csv.h"

namespace {

constexpr const char* kHeaderLine =
    "frame,strand,vertex,start,x,y,z,hue,saturation,value,dimension,base,tetramer,"
    "trans_a,trans_c,trans_g,trans_t\n";

void write_row(FILE* csv, int frame, int strand, int32_t vertex, int32_t start, const FrameVertex* v) {
    fprintf(csv, "%d,%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%d,%c,%u,%.9g,%.9g,%.9g,%.9g\n", frame, strand,
            vertex, start, v->x, v->y, v->z, v->color[0], v->color[1], v->color[2], v->dimension, v->base,
            static_cast<unsigned>(v->tetramer), v->transition_row[0], v->transition_row[1],
            v->transition_row[2], v->transition_row[3]);
}

}  // namespace

int open_frames_csv(const char* path, OutputFile* csv) {
    if (open_output_file(path, csv) != 0) {
        fprintf(stderr, "Error: Cannot create %s\n", path);
        return -1;
    }
    fputs(kHeaderLine, csv->file);
    return 0;
}

void write_frame_rows(FILE* csv, int frame, int32_t start, const FrameVertex* strand1,
                      const FrameVertex* strand2, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        write_row(csv, frame, 1, j, start, &strand1[j]);
        write_row(csv, frame, 2, j, start, &strand2[j]);
    }
}

int close_frames_csv(OutputFile* csv, const char* path) {
    if (commit_output_file(csv) != 0) {
        fprintf(stderr, "Error: Cannot write %s\n", path);
        return -1;
    }
    return 0;
}
