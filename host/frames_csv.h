// The frames CSV file: a header line, then one line per vertex and strand.
#ifndef VELKOR_HOST_FRAMES_CSV_H
#define VELKOR_HOST_FRAMES_CSV_H

#include <stdint.h>
#include <stdio.h>

#include "output_file.h"
#include "velkor.h"

// Creates the file at path (in place of an earlier one once complete) and writes the header
// line: 0, or -1 with an "Error: " line.
int open_frames_csv(const char* path, OutputFile* csv);

// Writes count vertices of one frame, each as its strand 1 line followed by its strand 2 line.
void write_frame_rows(FILE* csv, int frame, int32_t start, const FrameVertex* strand1,
                      const FrameVertex* strand2, int32_t count);

// Closes the file and puts it in place: 0 when every line reached it, else -1 with an "Error: "
// line and the earlier file kept.
int close_frames_csv(OutputFile* csv, const char* path);

#endif  // VELKOR_HOST_FRAMES_CSV_H
