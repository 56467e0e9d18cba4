// What the fuzz targets share: the input as a FASTA file (on disk, or in memory under a path),
// standard output sent to /dev/null, and invariant checks that abort so that libFuzzer keeps the
// input.
#ifndef HELIX_FUZZ_SUPPORT_H
#define HELIX_FUZZ_SUPPORT_H

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                            \
        }                                                                                       \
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

// A file in memory that both loaders open by name like any other: no disk, no page cache. Each
// input replaces its contents.
inline int fuzz_memory_file() {
    static int fd = -1;
    if (fd < 0) {
        fd = memfd_create("helix_fuzz_input", 0);
        FUZZ_CHECK(fd >= 0);
    }
    return fd;
}

inline const char* fuzz_memory_file_path() {
    static char path[64] = "";
    if (path[0] == '\0') {
        snprintf(path, sizeof path, "/proc/self/fd/%d", fuzz_memory_file());
    }
    return path;
}

inline void fuzz_fill_memory_file(const uint8_t* data, size_t size) {
    int fd = fuzz_memory_file();
    FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(size)) == 0);
    FUZZ_CHECK(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
}

// The reports the programs print are of no interest here; libFuzzer writes to standard error.
inline void fuzz_silence_stdout() {
    int null = open("/dev/null", O_WRONLY);
    FUZZ_CHECK(null >= 0);
    fflush(stdout);
    dup2(null, 1);
    close(null);
}

// What both loaders must make of a file, written the plain way: null for a file that starts
// with the magic bytes of gzip, bzip2, xz or zstd; otherwise the letters, folded to upper case,
// of every piece of a line after the first header line. A piece is what one 4096-byte fgets
// gives (the rest of a line through its line end, or its next 4095 bytes), a byte-order mark at
// the start is skipped, a header line is a line whose first piece begins with '>' (every later
// piece of it is dropped), and a NUL ends the letters of its piece.
inline const char* fuzz_compression(const uint8_t* data, size_t size) {
    struct Magic {
        const char* format;
        const char* bytes;
        size_t length;
    };
    static const Magic kMagics[] = {{"gzip", "\x1F\x8B", 2},
                                    {"bzip2", "BZh", 3},
                                    {"xz",
                                     "\xFD"
                                     "7zXZ\0",
                                     6},
                                    {"zstd", "\x28\xB5\x2F\xFD", 4}};
    for (const Magic& m : kMagics)
        if (size >= m.length && memcmp(data, m.bytes, m.length) == 0)
            return m.format;
    return nullptr;
}

inline std::string fuzz_expected_sequence(const uint8_t* data, size_t size) {
    std::string bases;
    bool in_sequence = false, at_line_start = true, in_header = false;
    size_t at = 0;
    while (at < size) {
        size_t end = at + 4095 < size ? at + 4095 : size;
        const void* newline = memchr(data + at, '\n', end - at);
        if (newline != nullptr)
            end = static_cast<size_t>(static_cast<const uint8_t*>(newline) - data) + 1;
        size_t from = at == 0 && size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : at;
        bool starts_line = at_line_start;
        at_line_start = newline != nullptr;
        if (starts_line && from < end && data[from] == '>') {
            in_sequence = true;
            in_header = newline == nullptr;
        } else if (in_header) {
            in_header = newline == nullptr;
        } else if (in_sequence) {
            for (size_t i = from; i < end && data[i] != '\0'; ++i) {
                char c = static_cast<char>(data[i]);
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
                if (c >= 'A' && c <= 'Z')
                    bases += c;
            }
        }
        at = end;
    }
    return bases;
}

#endif  // HELIX_FUZZ_SUPPORT_H
