// Running the built programs as child processes (fork and execve, no shell): arguments, working
// folder, standard input, environment, an optional allocation seam, captured output, and a
// generous deadline that only guards against a hang.
#ifndef HELIX_PROGRAM_RUN_H
#define HELIX_PROGRAM_RUN_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct SeamCall {
    std::string kind;  // malloc, calloc or realloc
    uint64_t size;
    bool program;  // made by the program itself, not by the C runtime for its own needs
};

// What alloc_seam reported when main returned; present is false when no report was written.
struct SeamReport {
    bool present = false;
    std::vector<SeamCall> calls;
    uint64_t failed = 0;  // the call that was made to fail, 0 for none
    long live_program_blocks = 0;
    long open_files = 0;
};

// Where the program's standard input comes from.
enum class InputFrom {
    null_device,  // /dev/null
    file,         // the file input names
    pipe,         // a pipe that carries input's bytes, then ends
    closed,       // no standard input at all
};

struct RunOptions {
    InputFrom input_from = InputFrom::null_device;
    std::string input;  // the path (file) or the bytes (pipe)
    // Not empty: standard output goes to this file (such as /dev/full) instead of being captured.
    std::string output_file;
    std::vector<std::string> environment;  // extra NAME=value entries, after ours
    bool seam = false;                     // load alloc_seam and read its report
    uint64_t fail_at = 0;                  // with the seam: the call to fail, 0 for none
    int deadline_seconds = 600;            // a hang guard, far above any normal run
    // Writes that would make a file larger than this fail (EFBIG), as on a full disk; 0: no limit.
    uint64_t file_size_limit = 0;
    // While the program runs, signal_number is sent to it once signal_when, given its process id,
    // first returns true. A program sent a signal dumps no core.
    int signal_number = 0;
    std::function<bool(int pid)> signal_when;
    // Not negative: the program runs as this user and group, with no supplementary groups (the
    // test must be root to ask for it).
    int user_id = -1;
    int group_id = -1;
    std::string preload;  // not empty: a library loaded into the program (LD_PRELOAD)
};

struct ProgramRun {
    bool exited = false;  // ended through exit or a return from main
    int exit_status = -1;
    int signal = 0;  // the signal that ended it, when it did not exit
    bool timed_out = false;
    bool signalled = false;  // signal_number was sent
    std::string out, err;
    SeamReport report;
};

// Runs program with args in dir; output is captured through files in dir, removed afterwards.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const RunOptions& options = RunOptions{});

// A file that a running process holds open: the path the kernel shows for it (an unnamed or
// removed file ends in " (deleted)") and its size.
struct OpenFile {
    std::string path;
    uint64_t size;
};

// The regular files process pid holds open; empty once it has ended.
std::vector<OpenFile> open_files_of(int pid);

// A one-line account of a run for failure messages.
std::string describe(const ProgramRun& run);

#endif  // HELIX_PROGRAM_RUN_H
