// The two answers helixgen gives instead of a run: its usage text and its version.
#pragma once

// True when the only argument is -h, --help or --version. No genome file is named so; any other
// command line is a run.
bool is_info_request(int argc, char** argv);

// Prints the usage text (-h, --help) or the version line (--version) to standard output.
// Returns the exit status: 0, or 1 when standard output did not take the text.
int print_info(const char* request);
