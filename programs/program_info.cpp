/*
 * Recognises a lone help or version argument, prints the matching text, and turns a failed write
 * into exit status 1.
 */
#include "program_info.h"

#include <cstring>

bool is_info_request(int argc, char** argv) {
    if (argc != 2) {
        return false;
    }
    return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "--version") == 0;
}

int print_program_info(const ProgramInfo& info, const char* request) {
    fputs(strcmp(request, "--version") == 0 ? info.version : info.usage, stdout);
    // A text that never arrived (a full disk, a closed pipe) must not end with status 0.
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        fprintf(stderr, "Error: Cannot write to standard output\n");
        return 1;
    }
    return 0;
}

void print_usage_line(const ProgramInfo& info, FILE* stream) {
    const char* end = strchr(info.usage, '\n');
    // The newline is counted in, so a text starting "usage: x" and a newline gives 9 bytes; a text
    // without one is written whole.
    size_t length = end != nullptr ? static_cast<size_t>(end - info.usage) + 1 : strlen(info.usage);
    fwrite(info.usage, 1, length, stream);
}
