// The frames CSV writer: its columns as frames_csv_columns.txt declares them.
#include "frames_csv.h"

#include "frames_csv_format.h"

namespace {

// The format and the argument list are separate macros that must agree in number, order and type,
// since fprintf matches them blindly.
void write_row(FILE* csv, int frame, int strand, int32_t vertex, int32_t start, const FrameVertex& v) {
    fprintf(csv, FRAMES_CSV_LINE, FRAMES_CSV_VALUES(frame, strand, vertex, start, v));
}

}  // namespace

int open_frames_csv(const char* path, OutputFile* csv) {
    if (open_output_file(path, csv) != 0) {
        fprintf(stderr, "Error: Cannot create %s\n", path);
        return -1;
    }
    fputs(FRAMES_CSV_HEADER, csv->file);
    return 0;
}

void write_frame_rows(FILE* csv, int frame, int32_t start, const FrameVertex* strand1,
                      const FrameVertex* strand2, int32_t count) {
    // The strands alternate, so two vertices give strand 1 then 2 for j = 0, then both for j = 1;
    // a count of zero writes nothing.
    for (int32_t j = 0; j < count; ++j) {
        write_row(csv, frame, 1, j, start, strand1[j]);
        write_row(csv, frame, 2, j, start, strand2[j]);
    }
}

int close_frames_csv(OutputFile* csv, const char* path) {
    // The results of the header and row writes are not looked at, so a failure is reported only
    // from this commit.
    if (commit_output_file(csv) != 0) {
        fprintf(stderr, "Error: Cannot write %s\n", path);
        return -1;
    }
    return 0;
}
