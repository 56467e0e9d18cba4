// The frames CSV file: a header line, then one line per vertex and strand.
#ifndef VELKOR_HOST_FRAMES_CSV_H
#define VELKOR_HOST_FRAMES_CSV_H

#include <stdint.h>
#include <stdio.h>

#include "velkor.h"

// Creates the file at path and writes the header line; null with an "Error: " line on failure.
FILE* open_frames_csv(const char* path);

// Writes count vertices of one frame, each as its strand 1 line followed by its strand 2 line.
void write_frame_rows(FILE* csv, int frame, int32_t start, const FrameVertex* strand1,
                      const FrameVertex* strand2, int32_t count);

// Closes the file: 0 when every line reached it, else -1 with an "Error: " line.
int close_frames_csv(FILE* csv, const char* path);

#endif  // VELKOR_HOST_FRAMES_CSV_H
