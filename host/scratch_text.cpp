// Scratch files and the capture of what one call prints.
#include "scratch_text.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int open_scratch_fd(void) {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    int fd = memfd_create("velkor_host", MFD_CLOEXEC);
    if (fd >= 0) {
        return fd;
    }
#endif
    FILE* file = tmpfile();  // unlinked at once; the descriptor outlives the stream below
    if (file == nullptr) {
        return -1;
    }
    // The duplicate refers to the same open file, so fclose ends only the stream and its own
    // descriptor. A failed fcntl gives the -1 returned below.
    int fd_copy = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    fclose(file);
    return fd_copy;
}

int clear_scratch_fd(int fd) {
    // ftruncate leaves the file offset alone; without the lseek the next write would land at the
    // old offset, after a run of NUL bytes.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        return -1;
    }
    return 0;
}

char* read_scratch_text(int fd, size_t* length) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        return nullptr;
    }
    size_t size = static_cast<size_t>(info.st_size);
    char* text = static_cast<char*>(malloc(size + 1));
    if (text == nullptr) {
        return nullptr;
    }
    size_t got = 0;
    while (got < size) {
        // pread may return less than asked, hence the loop, and leaves the descriptor's offset
        // unmoved. End of file before size bytes counts as failure.
        ssize_t n = pread(fd, text + got, size - got, static_cast<off_t>(got));
        if (n <= 0) {
            free(text);
            return nullptr;
        }
        got += static_cast<size_t>(n);
    }
    text[size] = '\0';
    *length = size;
    return text;
}

int call_capturing(int (*call)(void*), void* context, int out_fd, int err_fd) {
    fflush(stdout);  // the table's own rows are not the call's text
    fflush(stderr);
    int saved_out = dup(1);
    int saved_err = dup(2);
    int result = -1;
    if (saved_out >= 0 && saved_err >= 0 && dup2(out_fd, 1) >= 0) {
        if (dup2(err_fd, 2) >= 0) {
            result = call(context);
            // Text still buffered here would otherwise reach the restored descriptors instead of
            // the scratch files.
            fflush(stdout);
            fflush(stderr);
            dup2(saved_err, 2);
        }
        // Also runs when redirecting standard error failed, so standard output is put back
        // although call never ran.
        dup2(saved_out, 1);
    }
    if (saved_out >= 0) {
        close(saved_out);
    }
    if (saved_err >= 0) {
        close(saved_err);
    }
    return result;
}
