// Whether an output path names the input file, so that neither program writes over its genome.
#pragma once

#include <sys/stat.h>

// Whether the two paths name one file, symbolic links followed; false when either does not exist.
bool same_file(const char* a, const char* b);

// Whether path names the file that info describes (from stat or fstat); false when it does not exist.
bool names_file(const char* path, const struct stat& info);
