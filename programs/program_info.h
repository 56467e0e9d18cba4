// The answers a program gives instead of a run: its usage text and its version line.
#pragma once

#include <cstdio>

// A program's two texts; each program owns its own.
struct ProgramInfo {
    const char* usage;    // the usage text; its first line is the usage line
    const char* version;  // the version line, with its line end
};

// True when the only argument is -h, --help or --version. No input file is named so; any other
// command line is a run.
bool is_info_request(int argc, char** argv);

// Prints the usage text (-h, --help) or the version line (--version) to standard output.
// Returns the exit status: 0, or 1 when standard output did not take the text.
int print_program_info(const ProgramInfo& info, const char* request);

// Prints the first line of the usage text to stream, as a bad command line is answered.
void print_usage_line(const ProgramInfo& info, FILE* stream);
