/* Another user's swap, made at the worst moment, for the tests, loaded with LD_PRELOAD: right after
 * the program's HELIX_SWAP_AT-th look at a path whose last part is HELIX_SWAP_NAME (a stat, an
 * open, a readlink of it), HELIX_SWAP_LINK is renamed over HELIX_SWAP_TARGET, and
 * HELIX_SWAP_REPORT is created to say so. A race that a loop could only hope to hit is hit every
 * time, at each look in turn. Every call goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int looks = 0;

static void after_look(const char* path) {
    const char* name = getenv("HELIX_SWAP_NAME");
    const char* at = getenv("HELIX_SWAP_AT");
    if (path == NULL || name == NULL || at == NULL) {
        return;
    }
    const char* slash = strrchr(path, '/');
    if (strcmp(slash != NULL ? slash + 1 : path, name) != 0 || ++looks != atoi(at)) {
        return;
    }
    int error = errno; /* the look's own result stays the program's to read */
    if (rename(getenv("HELIX_SWAP_LINK"), getenv("HELIX_SWAP_TARGET")) == 0) {
        int report = open(getenv("HELIX_SWAP_REPORT"), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (report >= 0) {
            close(report);
        }
    }
    errno = error;
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

typedef int (*StatFn)(const char*, struct stat*);
typedef int (*StatAtFn)(int, const char*, struct stat*, int);
typedef int (*StatxFn)(int, const char*, int, unsigned, struct statx*);
typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef ssize_t (*ReadLinkAtFn)(int, const char*, char*, size_t);
typedef ssize_t (*ReadLinkFn)(const char*, char*, size_t);
typedef int (*AccessAtFn)(int, const char*, int, int);
typedef FILE* (*FopenFn)(const char*, const char*);

static mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int stat(const char* path, struct stat* info) {
    int result = NEXT("stat", StatFn)(path, info);
    after_look(path);
    return result;
}

int lstat(const char* path, struct stat* info) {
    int result = NEXT("lstat", StatFn)(path, info);
    after_look(path);
    return result;
}

int fstatat(int directory, const char* path, struct stat* info, int flags) {
    int result = NEXT("fstatat", StatAtFn)(directory, path, info, flags);
    after_look(path);
    return result;
}

int statx(int directory, const char* path, int flags, unsigned mask, struct statx* info) {
    int result = NEXT("statx", StatxFn)(directory, path, flags, mask, info);
    after_look(path);
    return result;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    int result = NEXT("open", OpenFn)(path, flags, mode);
    after_look(path);
    return result;
}

int openat(int directory, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    int result = NEXT("openat", OpenAtFn)(directory, path, flags, mode);
    after_look(path);
    return result;
}

ssize_t readlinkat(int directory, const char* path, char* buffer, size_t size) {
    ssize_t result = NEXT("readlinkat", ReadLinkAtFn)(directory, path, buffer, size);
    after_look(path);
    return result;
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    ssize_t result = NEXT("readlink", ReadLinkFn)(path, buffer, size);
    after_look(path);
    return result;
}

int faccessat(int directory, const char* path, int mode, int flags) {
    int result = NEXT("faccessat", AccessAtFn)(directory, path, mode, flags);
    after_look(path);
    return result;
}

FILE* fopen(const char* path, const char* mode) {
    FILE* result = NEXT("fopen", FopenFn)(path, mode);
    after_look(path);
    return result;
}
