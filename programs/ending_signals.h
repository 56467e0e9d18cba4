// While a named temporary file exists, a signal whose default action would end the process
// removes it first, then ends the process as that signal does.
#pragma once

#include <signal.h>

// Holds back every signal that guard_temporary catches; previous receives the mask to restore.
void block_ending_signals(sigset_t* previous);

// Until release_temporary, each catchable signal whose default action ends the process (and that
// has no handler and is not ignored) removes name in the folder directory before it ends the
// process. Called with those signals held back; one temporary at a time. The real-time signals
// are covered from SIGRTMIN on: glibc keeps 32 and 33 (below SIGRTMIN) for its threads and takes
// no handler for them, so those two, like SIGKILL, leave a named temporary behind.
void guard_temporary(int directory, const char* name);

// The handlers go and the earlier actions come back; harmless when nothing is guarded.
void release_temporary();
