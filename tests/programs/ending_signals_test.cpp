#include "ending_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch.h"

namespace fs = std::filesystem;

// A guarded temporary is removed by each signal that ends the process, whatever the length of its
// name up to the longest a folder takes, and the process ends as that signal ends it; a signal the
// process ignores stays ignored and removes nothing.
TEST(EndingSignals, ASignalRemovesTheGuardedTemporary) {
    struct Case {
        const char* what;
        size_t name_length;
        int signal_number;
        bool ignored;  // the process ignores the signal before the guard
    };
    static const Case kCases[] = {
        {"a name of one character, SIGTERM", 1, SIGTERM, false},
        {"a writer's name, SIGHUP", 15, SIGHUP, false},
        {"a name of NAME_MAX characters, SIGTERM", NAME_MAX, SIGTERM, false},
        {"a name of NAME_MAX characters, SIGRTMIN", NAME_MAX, SIGRTMIN, false},
        {"an ignored SIGINT", 15, SIGINT, true},
    };
    fs::path dir = scratch_folder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string name(c.name_length, 't');
        write_file(dir / name, "half a file");
        pid_t pid = fork();
        if (pid == 0) {
            if (c.ignored) {
                signal(c.signal_number, SIG_IGN);
            }
            int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            sigset_t previous;
            block_ending_signals(&previous);
            guard_temporary(folder, name.c_str());
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            raise(c.signal_number);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
            EXPECT_TRUE(file_exists((dir / name).string()));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "status " << status;
            EXPECT_FALSE(file_exists((dir / name).string())) << "the temporary was left";
        }
        fs::remove(dir / name);
    }
    fs::remove_all(dir);
}
