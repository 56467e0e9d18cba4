// Writing a file in place of an earlier one: a failed or interrupted write keeps the earlier file.
#pragma once

#include <climits>
#include <cstdio>

#include <sys/stat.h>

// A regular file (or one that does not exist yet) is written to a temporary file beside it and
// renamed over it once complete; any other file (a device, a FIFO, a terminal) is written directly.
struct OutputFile {
    FILE* file;             // where the lines go
    char target[PATH_MAX];  // the file that is replaced, with symbolic links resolved
    char temp[PATH_MAX];    // the temporary file; empty when the target is written directly
};

// Opens a stream for path: 0, or -1 when it cannot be created (nothing left behind). Until the
// file is committed or discarded, SIGINT and SIGTERM remove the temporary file before they end
// the process.
int open_output_file(const char* path, OutputFile* out);

// Closes the stream and puts the file in place: 0 when every write, the close and the rename
// succeeded; otherwise -1, the temporary file removed and the earlier file left as it was.
int commit_output_file(OutputFile* out);

// Closes the stream and removes the temporary file; the earlier file is left as it was.
void discard_output_file(OutputFile* out);
