// Unnamed scratch files that hold what a genome run needs aside: the text the engine prints
// during init_engine, and a genome read from a pipe or a decompressor so that it can be read twice.
#ifndef VELKOR_HOST_SCRATCH_TEXT_H
#define VELKOR_HOST_SCRATCH_TEXT_H

#include <stddef.h>

// A scratch file in memory (memfd) or, where there is none, an unlinked temporary file: its
// descriptor (close-on-exec), or -1.
int open_scratch_fd(void);

// Empties a scratch file for its next use: 0, or -1.
int clear_scratch_fd(int fd);

// The whole content of a scratch file as a NUL-terminated heap block (the caller frees it), its
// length in *length; null when it cannot be read or no memory is left.
char* read_scratch_text(int fd, size_t* length);

// Runs call(context) with standard output going to out_fd and standard error to err_fd, each
// restored afterwards; C's buffers are flushed on both sides so that the text is the call's
// only. Returns call's result, or -1 without calling it when the descriptors cannot be moved.
int call_capturing(int (*call)(void*), void* context, int out_fd, int err_fd);

#endif  // VELKOR_HOST_SCRATCH_TEXT_H
