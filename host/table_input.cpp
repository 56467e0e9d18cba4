// Handing each genome of the table to init_engine.
#include "table_input.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

#include "scratch_text.h"

extern char** environ;

namespace {

// The compressions told by their first bytes, each with the program that undoes it as a pipe
// would: the same four whose files the engine refuses.
struct Decompressor {
    const char* format;
    const char* magic;
    size_t magic_length;
    const char* program;
    const char* option;
};

static const Decompressor kDecompressors[] = {
    {"gzip", "\x1f\x8b", 2, "gzip", "-dc"},
    {"bzip2", "BZh", 3, "bzip2", "-dc"},
    {"xz", "\xfd\x37\x7a\x58\x5a\x00", 6, "xz", "-dc"},
    {"zstd", "\x28\xb5\x2f\xfd", 4, "zstd", "-dcq"},
};

const Decompressor* compression_of(int fd) {
    unsigned char start[8];
    ssize_t got = pread(fd, start, sizeof start, 0);
    for (const Decompressor& d : kDecompressors) {
        if (got >= static_cast<ssize_t>(d.magic_length) && memcmp(start, d.magic, d.magic_length) == 0) {
            return &d;
        }
    }
    return nullptr;
}

// Copies the whole stream from to the scratch file to: 0, or -1.
int copy_stream(int from, int to) {
    char block[1 << 16];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
            if (put < 0) {
                return -1;
            }
            done += put;
        }
    }
}

// The decompressor's first line that says something, for the error column.
void first_message_line(int fd, char* line, size_t size) {
    char said[512];
    ssize_t got = pread(fd, said, sizeof said - 1, 0);
    said[got > 0 ? got : 0] = '\0';
    const char* text = said + strspn(said, "\n");
    snprintf(line, size, "%.*s", static_cast<int>(strcspn(text, "\n")), text);
}

// Runs the decompressor with from as its standard input and scratch->plain as its output: 0, or
// -1 with the reason in input->error.
int decompress(const Decompressor* d, int from, TableScratch* scratch, TableInput* input) {
    if (clear_scratch_fd(scratch->plain) != 0 || clear_scratch_fd(scratch->messages) != 0 ||
        lseek(from, 0, SEEK_SET) != 0) {
        snprintf(input->error, sizeof input->error, "Cannot decompress %s (%s): no scratch file",
                 input->shown, d->format);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, from, 0);
    posix_spawn_file_actions_adddup2(&actions, scratch->plain, 1);
    posix_spawn_file_actions_adddup2(&actions, scratch->messages, 2);
    char* argv[] = {const_cast<char*>(d->program), const_cast<char*>(d->option), nullptr};
    pid_t child = 0;
    int spawned = posix_spawnp(&child, d->program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        snprintf(input->error, sizeof input->error, "Cannot decompress %s: %s not found (%s)", input->shown,
                 d->program, d->format);
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        char said[256];
        first_message_line(scratch->messages, said, sizeof said);
        snprintf(input->error, sizeof input->error, "Cannot decompress %s (%s): %s", input->shown, d->format,
                 said[0] != '\0' ? said : "the decompressor failed");
        return -1;
    }
    snprintf(input->engine_path, sizeof input->engine_path, "/dev/fd/%d", scratch->plain);
    input->path = input->engine_path;
    return 0;
}

// Copies a stream (standard input, a pipe) to scratch->copy: its descriptor, or -1 with the
// reason in input->error.
int copy_aside(int from, TableScratch* scratch, TableInput* input) {
    if (clear_scratch_fd(scratch->copy) != 0 || copy_stream(from, scratch->copy) != 0) {
        snprintf(input->error, sizeof input->error, "Cannot read %s", input->shown);
        return -1;
    }
    snprintf(input->engine_path, sizeof input->engine_path, "/dev/fd/%d", scratch->copy);
    input->path = input->engine_path;
    return scratch->copy;
}

}  // namespace

int open_table_scratch(TableScratch* scratch) {
    scratch->copy = open_scratch_fd();
    scratch->plain = open_scratch_fd();
    scratch->messages = open_scratch_fd();
    scratch->stdin_taken = 0;
    if (scratch->copy < 0 || scratch->plain < 0 || scratch->messages < 0) {
        close_table_scratch(scratch);
        return -1;
    }
    return 0;
}

void close_table_scratch(TableScratch* scratch) {
    for (int* fd : {&scratch->copy, &scratch->plain, &scratch->messages}) {
        if (*fd >= 0) {
            close(*fd);
        }
        *fd = -1;
    }
}

int prepare_table_input(const char* argument, TableScratch* scratch, TableInput* input) {
    input->shown = argument;
    input->path = argument;
    input->engine_path[0] = '\0';
    input->error[0] = '\0';

    int fd = -1;
    int opened = -1;  // a regular file's own descriptor, closed here
    if (strcmp(argument, "-") == 0) {
        if (scratch->stdin_taken) {
            snprintf(input->error, sizeof input->error, "Standard input was read by an earlier -");
            return -1;
        }
        scratch->stdin_taken = 1;
        fd = copy_aside(0, scratch, input);
    } else {
        opened = open(argument, O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (opened < 0 || fstat(opened, &info) != 0 || S_ISDIR(info.st_mode)) {
            if (opened >= 0) {
                close(opened);
            }
            return 0;  // the engine's own "Cannot open" or "Cannot read" says why
        }
        if (S_ISREG(info.st_mode)) {
            fd = opened;
        } else {
            // A FIFO or a process substitution is read once; the copy can be read again.
            fd = copy_aside(opened, scratch, input);
            close(opened);
            opened = -1;
        }
    }
    int result = -1;
    if (fd >= 0) {
        const Decompressor* d = compression_of(fd);
        result = d != nullptr ? decompress(d, fd, scratch, input) : 0;
    }
    if (opened >= 0) {
        close(opened);
    }
    return result;
}

void read_first_header(const char* path, char* name, size_t size) {
    name[0] = '\0';
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        return;
    }
    char piece[4096];
    bool first = true;
    while (fgets(piece, sizeof piece, file) != nullptr) {
        const char* text = piece;
        if (first && memcmp(piece, "\xef\xbb\xbf", 3) == 0) {
            text += 3;  // a byte-order mark before the first line
        }
        first = false;
        if (text[0] != '>') {
            continue;
        }
        size_t n = strlen(text + 1);
        if (n > 0 && text[n] == '\n') {
            --n;
            if (n > 0 && text[n] == '\r') {
                --n;
            }
        }
        if (n >= size) {
            n = size - 1;
        }
        memcpy(name, text + 1, n);
        name[n] = '\0';
        break;
    }
    fclose(file);
}
