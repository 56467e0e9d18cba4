#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>

#include "ending_signals.h"
#include "extended_attributes.h"

#if defined(__linux__) && defined(O_TMPFILE)
#define HELIX_UNNAMED_FILES 1
#endif

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

namespace {

constexpr int kLinkHops = 40;    // as many symbolic links as the kernel follows in one path
constexpr int kNameTries = 100;  // fresh temporary names tried before giving up
constexpr char kTempPrefix[] = ".helix-";
constexpr char kLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";  // of a temporary's name

// ".helix-" and eight letters or digits: a short fixed prefix, so that the name fits beside any
// target. O_EXCL, not the name, keeps two writers apart.
void next_temp_name(char* name) {
    static uint64_t counter = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                 (static_cast<uint64_t>(now.tv_sec) << 30) ^ (++counter * 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    constexpr size_t kPrefixLength = sizeof kTempPrefix - 1;
    constexpr uint64_t kLetterCount = sizeof kLetters - 1;
    memcpy(name, kTempPrefix, kPrefixLength);
    for (size_t i = 0; i < 8; ++i) {
        name[kPrefixLength + i] = kLetters[x % kLetterCount];
        x /= kLetterCount;
    }
    name[kPrefixLength + 8] = '\0';
}

int open_in_place(const char* path, OutputFile* out) {
    out->file = fopen(path, "w");
    return out->file != nullptr ? 0 : -1;
}

void close_folder(OutputFile* out) {
    if (out->directory >= 0) {
        close(out->directory);
        out->directory = -1;
    }
}

// fopen(path, "w") on the file the kernel opened as fd: the same file, emptied.
int write_in_place(int fd, OutputFile* out) {
    close_folder(out);
    if (ftruncate(fd, 0) == 0) {
        out->file = fdopen(fd, "w");
    }
    if (out->file == nullptr) {
        close(fd);
        return -1;
    }
    return 0;
}

// The folder (opened) and the name of the file that a write to path replaces, symbolic links in
// the last part followed where follow is set. Only the name has to fit anywhere, never the folder's
// whole path. What it finds is only a candidate: links read here are not the kernel's to guard.
int find_target(const char* path, bool follow, OutputFile* out) {
    char link[2][PATH_MAX];
    const char* current = path;
    int base = AT_FDCWD;
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        const char* slash = strrchr(current, '/');
        const char* name = slash != nullptr ? slash + 1 : current;
        char folder[PATH_MAX];
        size_t folder_length = slash == nullptr   ? 0
                               : slash == current ? 1
                                                  : static_cast<size_t>(slash - current);
        if (folder_length == 0) {
            strcpy(folder, ".");
        } else {
            memcpy(folder, current, folder_length);
            folder[folder_length] = '\0';
        }
        size_t name_length = strlen(name);
        int directory = name_length == 0 || name_length > NAME_MAX ? -1 : openat(base, folder, kFolderFlags);
        if (base != AT_FDCWD) {
            close(base);
        }
        if (directory < 0) {
            return -1;
        }
        memcpy(out->name, name, name_length + 1);
        struct stat info;
        if (!follow || fstatat(directory, out->name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(info.st_mode)) {
            out->directory = directory;
            return 0;
        }
        char* next = link[hop % 2];  // current may lie in the other one
        ssize_t length = readlinkat(directory, out->name, next, PATH_MAX - 1);
        if (length <= 0) {
            close(directory);
            return -1;
        }
        next[length] = '\0';
        current = next;
        base = directory;
    }
    if (base != AT_FDCWD) {
        close(base);
    }
    return -1;
}

// Whether the folder refuses to let the caller rename over the file: a sticky folder lets only
// the file's owner, the folder's owner and a privileged process remove or replace a name.
bool rename_refused(int directory, const struct stat& existing) {
    struct stat folder;
    uid_t caller = geteuid();
    return fstat(directory, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && caller != 0 &&
           existing.st_uid != caller && folder.st_uid != caller;
}

// A named temporary beside the target, created with mode (as open applies it there: under the
// umask or the folder's default ACL) and guarded against signals from the moment it exists; -1
// with errno when none can be made.
int make_named_temporary(OutputFile* out, mode_t mode) {
    sigset_t previous;
    block_ending_signals(&previous);
    int fd = -1;
    for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt) {
        next_temp_name(out->temp);
        fd = openat(out->directory, out->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    int error = errno;
    if (fd >= 0) {
        guard_temporary(out->directory, out->temp);
    } else {
        out->temp[0] = '\0';
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

// The file the lines go to before the commit: unnamed where the file system and /proc allow it
// (it is named through /proc/self/fd at the commit), else named; created with mode either way.
// -1 with errno when none.
int make_temporary(OutputFile* out, mode_t mode) {
#ifdef HELIX_UNNAMED_FILES
    int fd = openat(out->directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
        char proc[32], seen[2];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        if (readlink(proc, seen, sizeof seen) > 0) {
            return fd;
        }
        close(fd);
    }
#endif
    return make_named_temporary(out, mode);
}

void drop_temporary(int fd, OutputFile* out) {
    close(fd);
    if (out->temp[0] != '\0') {
        sigset_t previous;
        block_ending_signals(&previous);
        unlinkat(out->directory, out->temp, 0);
        release_temporary();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        out->temp[0] = '\0';
    }
}

// Gives the new file everything the earlier one (open as earlier, described by existing) has: its
// owner and group, its extended attributes (its ACL among them) and its mode; false when the file
// system or the caller's rights do not keep all of them.
bool take_attributes(int fd, int earlier, const struct stat& existing) {
    struct stat now;
    if (fstat(fd, &now) != 0) {
        return false;
    }
    // The owner first: a change of owner may clear the set-id bits and the file capabilities that
    // the attributes and the mode then restore.
    if ((now.st_uid != existing.st_uid || now.st_gid != existing.st_gid) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return false;
    }
    mode_t mode = existing.st_mode & 07777;
    if (!carry_extended_attributes(earlier, fd) || fchmod(fd, mode) != 0 || fstat(fd, &now) != 0) {
        return false;
    }
    return (now.st_mode & 07777) == mode && now.st_uid == existing.st_uid && now.st_gid == existing.st_gid;
}

// Links the unnamed file fd into the folder under a fresh temporary name; false when it cannot.
bool name_unnamed(int fd, OutputFile* out) {
#ifdef HELIX_UNNAMED_FILES
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        next_temp_name(out->temp);
        if (linkat(AT_FDCWD, proc, out->directory, out->temp, AT_SYMLINK_FOLLOW) == 0 ||
            linkat(fd, "", out->directory, out->temp, AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
#else
    (void)fd;
#endif
    out->temp[0] = '\0';
    return false;
}

// Whether no rename can put a file there, so that only a write in place ends as fopen's would:
// the file is a mount point (a bind mount over it: the rename fails with EBUSY), or its folder is
// append-only (chattr +a: a name can be added, never replaced or removed). file is -1 for a new
// file. Where the kernel cannot tell, the rename is tried.
bool rename_impossible(int directory, int file) {
#ifndef __linux__
    (void)directory;
    (void)file;
    return false;  // the page's WebAssembly build: its file system has neither
#else
    struct statx info;
    if (file >= 0 && statx(file, "", AT_EMPTY_PATH, STATX_TYPE, &info) == 0 &&
        (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    return statx(directory, "", AT_EMPTY_PATH, STATX_TYPE, &info) == 0 &&
           (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_APPEND) != 0;
#endif
}

// A file that does not exist yet: made aside with the mode that open(O_CREAT, 0666) gives it there.
int open_new(const char* path, OutputFile* out) {
    if (find_target(path, false, out) != 0) {
        close_folder(out);
        return -1;
    }
    if (rename_impossible(out->directory, -1)) {
        close_folder(out);
        return open_in_place(path, out);
    }
    int fd = make_temporary(out, 0666);
    if (fd < 0) {
        bool folder_closed = errno == EACCES || errno == EPERM;
        close_folder(out);
        // Only a folder that takes no new file from the caller sends the file back in place.
        return folder_closed ? open_in_place(path, out) : -1;
    }
    out->file = fdopen(fd, "w");
    if (out->file == nullptr) {
        drop_temporary(fd, out);
        close_folder(out);
        return -1;
    }
    return 0;
}

// A regular file that exists: opened by the kernel first, with fopen's flags, so that its rules
// hold (who may write it, and which links it follows: fs.protected_symlinks and
// fs.protected_regular). Only the very file opened is replaced; where the name found for it
// names another file, or a replacement cannot carry all it has, it is written in place.
int open_existing(const char* path, OutputFile* out) {
    int earlier = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (earlier < 0) {
        return errno == ENXIO ? open_in_place(path, out) : -1;  // ENXIO: a FIFO without a reader now
    }
    struct stat existing, found;
    if (fstat(earlier, &existing) != 0 || !S_ISREG(existing.st_mode)) {
        close(earlier);
        return open_in_place(path, out);
    }
    fcntl(earlier, F_SETFL, 0);  // O_NONBLOCK only kept a FIFO put in its place from blocking
    if (find_target(path, true, out) != 0 ||
        fstatat(out->directory, out->name, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        found.st_dev != existing.st_dev || found.st_ino != existing.st_ino ||
        rename_impossible(out->directory, earlier) || rename_refused(out->directory, existing)) {
        return write_in_place(earlier, out);
    }
    int fd = make_temporary(out, 0600);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return write_in_place(earlier, out);
        }
        close(earlier);
        close_folder(out);
        return -1;
    }
    if (!take_attributes(fd, earlier, existing)) {
        drop_temporary(fd, out);
        return write_in_place(earlier, out);
    }
    close(earlier);
    out->file = fdopen(fd, "w");
    if (out->file == nullptr) {
        drop_temporary(fd, out);
        close_folder(out);
        return -1;
    }
    return 0;
}

}  // namespace

int open_output_file(const char* path, OutputFile* out) {
    out->file = nullptr;
    out->directory = -1;
    out->name[0] = '\0';
    out->temp[0] = '\0';
    struct stat existing;
    bool exists = stat(path, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return open_in_place(path, out);
    }
    if (!exists) {
        struct stat link;
        if (errno != ENOENT || lstat(path, &link) == 0) {
            return open_in_place(path, out);  // a dangling link: fopen creates the file it names
        }
        return open_new(path, out);
    }
    return open_existing(path, out);
}

int commit_output_file(OutputFile* out) {
    bool failed = ferror(out->file) != 0;
    // An unnamed file lives only as long as a descriptor of it: one is kept past the close.
    int unnamed = -1;
    if (out->directory >= 0 && out->temp[0] == '\0') {
        unnamed = fcntl(fileno(out->file), F_DUPFD_CLOEXEC, 0);
        failed = failed || unnamed < 0;
    }
    failed = fclose(out->file) != 0 || failed;  // fclose flushes: a full disk shows here
    out->file = nullptr;
    if (out->directory < 0) {
        return failed ? -1 : 0;
    }
    sigset_t previous;
    block_ending_signals(&previous);  // the file is either complete in place or not there at all
    if (!failed && unnamed >= 0) {
        failed = !name_unnamed(unnamed, out);
    }
    if (!failed) {
        failed = renameat(out->directory, out->temp, out->directory, out->name) != 0;
    }
    if (failed && out->temp[0] != '\0') {
        unlinkat(out->directory, out->temp, 0);
    }
    release_temporary();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (unnamed >= 0) {
        close(unnamed);
    }
    out->temp[0] = '\0';
    close_folder(out);
    return failed ? -1 : 0;
}

void discard_output_file(OutputFile* out) {
    if (out->file != nullptr) {
        fclose(out->file);
        out->file = nullptr;
    }
    if (out->directory >= 0) {
        sigset_t previous;
        block_ending_signals(&previous);
        if (out->temp[0] != '\0') {
            unlinkat(out->directory, out->temp, 0);
        }
        release_temporary();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        out->temp[0] = '\0';
        close_folder(out);
    }
}
