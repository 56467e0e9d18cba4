/* A file system without unnamed files, for the tests, loaded with LD_PRELOAD: every open that asks
 * for O_TMPFILE fails with EOPNOTSUPP, as on a file system that has none, so that the programs'
 * output writer takes its named temporary instead. Every other open goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenatFn)(int, const char*, int, ...);

static int refuse_or_open(const char* real, int directory, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    OpenatFn next = (OpenatFn)dlsym(RTLD_NEXT, real);
    return next(directory, path, flags, mode);
}

static mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int openat(int directory, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return refuse_or_open("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return refuse_or_open("openat64", directory, path, flags, mode);
}
