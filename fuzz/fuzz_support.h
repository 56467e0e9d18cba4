// What both fuzz targets share: the input as a FASTA file on disk, standard output sent to
// /dev/null, and invariant checks that abort so that libFuzzer keeps the input.
#ifndef HELIX_FUZZ_SUPPORT_H
#define HELIX_FUZZ_SUPPORT_H

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                     \
        }                                                                                \
    } while (0)

// A file of this process's own that each input is written to.
inline const char* fuzz_input_path() {
    static char path[64] = "";
    if (path[0] == '\0') {
        snprintf(path, sizeof path, "/tmp/helix_fuzz_%d.fasta", static_cast<int>(getpid()));
    }
    return path;
}

inline void fuzz_write_input(const uint8_t* data, size_t size) {
    FILE* file = fopen(fuzz_input_path(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(fclose(file) == 0);
}

// The reports the programs print are of no interest here; libFuzzer writes to standard error.
inline void fuzz_silence_stdout() {
    int null = open("/dev/null", O_WRONLY);
    FUZZ_CHECK(null >= 0);
    fflush(stdout);
    dup2(null, 1);
    close(null);
}

#endif  // HELIX_FUZZ_SUPPORT_H
