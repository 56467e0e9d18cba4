// The two answers velkor_host gives instead of a run: its usage text and its version.
#ifndef VELKOR_HOST_USAGE_H
#define VELKOR_HOST_USAGE_H

// True when the only argument is -h, --help or --version; any other command line is a run.
bool is_info_request(int argc, char** argv);

// Prints the usage text (-h, --help) or the version line (--version) to standard output, without
// loading the library. Returns the exit status: 0, or 1 when standard output did not take it.
int print_info(const char* request);

#endif  // VELKOR_HOST_USAGE_H
