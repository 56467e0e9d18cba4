#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kCaughtSignals / sizeof kCaughtSignals[0];

// The temporary file a signal handler must remove; one output file is open at a time.
char g_pending[PATH_MAX];
volatile sig_atomic_t g_has_pending = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

void remove_pending_and_end(int signal_number) {
    if (g_has_pending) {
        unlink(g_pending);
    }
    struct sigaction default_action;
    memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);  // delivered with the default action once the handler returns
}

// A signal the process ignores stays ignored.
void install_handlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        g_installed[i] = false;
        if (sigaction(kCaughtSignals[i], nullptr, &g_previous[i]) != 0 ||
            g_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = remove_pending_and_end;
        sigemptyset(&action.sa_mask);
        for (int s : kCaughtSignals) {
            sigaddset(&action.sa_mask, s);
        }
        g_installed[i] = sigaction(kCaughtSignals[i], &action, nullptr) == 0;
    }
}

void restore_handlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_installed[i]) {
            sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
}

// The two signals held back while the pending name changes, so a handler never sees half of it.
void block_signals(sigset_t* previous) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCaughtSignals) {
        sigaddset(&set, s);
    }
    sigprocmask(SIG_BLOCK, &set, previous);
}

void set_pending(const char* temp) {
    sigset_t previous;
    block_signals(&previous);
    if (temp != nullptr) {
        strcpy(g_pending, temp);
        g_has_pending = 1;
        install_handlers();
    } else {
        g_has_pending = 0;
        restore_handlers();
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The mode fopen(path, "w") gives a new file.
mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// "dir/.name.XXXXXX" for target "dir/name"; false when it does not fit.
bool temp_name_for(const char* target, char* temp) {
    const char* slash = strrchr(target, '/');
    size_t dir_length = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
    const char* name = target + dir_length;
    int written = snprintf(temp, PATH_MAX, "%.*s.%s.XXXXXX", static_cast<int>(dir_length), target, name);
    return written > 0 && written < PATH_MAX;
}

int open_directly(const char* path, OutputFile* out) {
    out->temp[0] = '\0';
    out->file = fopen(path, "w");
    return out->file != nullptr ? 0 : -1;
}

// The file that a write to path replaces, and the mode the new file takes; false when path
// should be written directly (not a regular file, or a link that leads nowhere yet).
bool replaced_file(const char* path, char* target, mode_t* mode, struct stat* existing, bool* exists) {
    if (stat(path, existing) == 0) {
        if (!S_ISREG(existing->st_mode) || realpath(path, target) == nullptr) {
            return false;
        }
        *exists = true;
        *mode = existing->st_mode & 07777;
        return true;
    }
    struct stat link;
    if (lstat(path, &link) == 0 || strlen(path) >= PATH_MAX) {
        return false;  // a dangling link: fopen creates the file it names
    }
    strcpy(target, path);
    *exists = false;
    *mode = new_file_mode();
    return true;
}

}  // namespace

int open_output_file(const char* path, OutputFile* out) {
    out->file = nullptr;
    out->target[0] = '\0';
    out->temp[0] = '\0';
    mode_t mode = 0;
    struct stat existing;
    bool exists = false;
    if (!replaced_file(path, out->target, &mode, &existing, &exists) ||
        !temp_name_for(out->target, out->temp)) {
        return open_directly(path, out);
    }
    sigset_t previous;
    block_signals(&previous);  // no signal between the temporary's creation and its handler
    int fd = mkstemp(out->temp);
    if (fd >= 0) {
        set_pending(out->temp);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        return open_directly(path, out);  // no temporary can be made there: the file itself is written
    }
    bool ready = fchmod(fd, mode) == 0;
    if (ready && exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Kept as the writer's own: the mode still matches.
        }
    }
    out->file = ready ? fdopen(fd, "w") : nullptr;
    if (out->file == nullptr) {
        close(fd);
        unlink(out->temp);
        set_pending(nullptr);
        out->temp[0] = '\0';
        return -1;
    }
    return 0;
}

int commit_output_file(OutputFile* out) {
    bool failed = ferror(out->file) != 0;
    failed = fclose(out->file) != 0 || failed;  // fclose flushes: a full disk shows here
    out->file = nullptr;
    if (out->temp[0] == '\0') {
        return failed ? -1 : 0;
    }
    if (!failed) {
        sigset_t previous;
        block_signals(&previous);  // the file is either complete in place or not there at all
        failed = rename(out->temp, out->target) != 0;
        if (!failed) {
            g_has_pending = 0;
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    if (failed) {
        unlink(out->temp);
    }
    set_pending(nullptr);
    out->temp[0] = '\0';
    return failed ? -1 : 0;
}

void discard_output_file(OutputFile* out) {
    if (out->file != nullptr) {
        fclose(out->file);
        out->file = nullptr;
    }
    if (out->temp[0] != '\0') {
        unlink(out->temp);
        set_pending(nullptr);
        out->temp[0] = '\0';
    }
}
