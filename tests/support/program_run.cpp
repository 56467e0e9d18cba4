/*
 * Runs a program in a child process and gathers what a test can check: exit status or signal, both
 * output streams and, with the seam, its report. The environment and argument arrays are made
 * before the fork; the child then sets up its folder, descriptors, signals, limits and ids, in
 * that order, and executes the program. The parent meanwhile feeds a pipe from a thread and polls
 * until the child ends or the deadline passes. The output travels through files in dir, which are
 * read once the child has been reaped and then removed.
 */
#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "scratch.h"

namespace {

// Reads the report word by word: a keyword, then its values. A line "call 3 malloc 64 program"
// gives a call of kind malloc and size 64 with program set; any other owner leaves it false. The
// index and the status value are read only to move past them. Without a file the report keeps its
// defaults.
SeamReport parse_report(const std::string& path) {
    SeamReport report;
    std::ifstream in(path);
    if (!in) {
        return report;
    }
    std::string word;
    bool ended = false;
    while (in >> word) {
        if (word == "call") {
            uint64_t index;
            SeamCall call;
            std::string owner;
            in >> index >> call.kind >> call.size >> owner;
            call.program = owner == "program";
            report.calls.push_back(call);
        } else if (word == "failed") {
            in >> report.failed;
        } else if (word == "live_program_blocks") {
            in >> report.live_program_blocks;
        } else if (word == "open_files") {
            in >> report.open_files;
        } else if (word == "status") {
            int status;
            in >> status;
            ended = true;
        } else {
            // Drops the rest of an unknown line, so that its values are not taken for keywords.
            std::string rest;
            std::getline(in, rest);
        }
    }
    // Only a report with a "status" entry counts as present; one that was cut off before it does
    // not.
    report.present = ended;
    return report;
}

// The environment of the child: ours, with the seam's settings on top.
std::vector<std::string> child_environment(const RunOptions& options, const std::string& report_path) {
    std::vector<std::string> env;
    std::string asan_options = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // These are set afresh below, so that settings meant for this process do not reach the
        // child. The value of ASAN_OPTIONS was saved above and is extended.
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("HELIX_ALLOC_", 0) == 0 ||
            entry.rfind("LD_PRELOAD=", 0) == 0) {
            continue;
        }
        env.push_back(entry);
    }
    if (HELIX_SANITIZED) {
        // Leaks are always looked for; a preloaded library comes before the sanitizer runtime on
        // purpose.
        asan_options += std::string(asan_options.empty() ? "" : ":") + "detect_leaks=1";
        // With a seam and an inherited value of "a=1", the child gets
        // "a=1:detect_leaks=1:verify_asan_link_order=0".
        if (options.seam || !options.preload.empty()) {
            asan_options += ":verify_asan_link_order=0";
        }
    }
    if (!asan_options.empty()) {
        env.push_back("ASAN_OPTIONS=" + asan_options);
    }
    std::string preload = options.preload;
    if (options.seam) {
        preload += std::string(preload.empty() ? "" : ":") + HELIX_ALLOC_SEAM;
        env.push_back("HELIX_ALLOC_FAIL_AT=" + std::to_string(options.fail_at));
        env.push_back("HELIX_ALLOC_REPORT=" + report_path);
    }
    if (!preload.empty()) {
        env.push_back("LD_PRELOAD=" + preload);
    }
    for (const std::string& extra : options.environment) {
        env.push_back(extra);
    }
    return env;
}

// The child starts as a shell would start it from a clean terminal: every signal at its default
// action and none held back, whatever this process ignores (it ignores SIGPIPE for its feeder).
void reset_signals() {
    // The calls for SIGKILL and SIGSTOP fail, which does not matter, as their action cannot be
    // changed. Ignored signals and the mask would otherwise outlive execve.
    for (int s = 1; s < NSIG; ++s) {
        signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

// Lists the regular files that a process holds open, with their current sizes. A process that is
// gone, or whose folder may not be read, gives an empty list, since the iterator reports through
// error instead of throwing.
std::vector<OpenFile> open_files_of(int pid) {
    std::vector<OpenFile> files;
    std::error_code error;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        char target[4096];
        ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
        struct stat info;
        // stat follows the link to the open file itself, so a file whose name is deleted still has
        // a size. A descriptor closed since the listing is skipped, as are pipes and devices.
        if (length <= 0 || stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        files.push_back(
            {std::string(target, static_cast<size_t>(length)), static_cast<uint64_t>(info.st_size)});
    }
    return files;
}

// The child resolves paths after its chdir, so dir must be absolute, and a relative program is
// looked up from dir. The capture files have fixed names, so two runs at once need different
// folders. If the pipe or the fork fails, the test is marked as failed and a default ProgramRun
// comes back.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const RunOptions& options) {
    const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    const std::string report_path = dir + "/.seam_report";
    // A report left by an earlier run would otherwise be read as this one's.
    std::filesystem::remove(report_path);

    std::vector<std::string> env = child_environment(options, report_path);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    ProgramRun run;
    int feed[2] = {-1, -1};
    // Close-on-exec keeps the write end out of the program, which would otherwise hold its own
    // input open and never see its end.
    if (options.input_from == InputFrom::pipe && pipe2(feed, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    // The child opens its files after chdir, so that a relative path names a file in dir.
    const std::string in_path = options.input_from == InputFrom::file ? options.input : "/dev/null";
    const std::string stdout_path = options.output_file.empty() ? out_path : options.output_file;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        int in =
            options.input_from == InputFrom::pipe ? feed[0] : open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
        int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            _exit(126);
        }
        reset_signals();
        // A run that is meant to die by a signal should leave no core file behind.
        if (options.signal_number != 0) {
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        }
        // This has to follow reset_signals, which would put SIGXFSZ back to its default. The limit
        // and the ignored signal both pass through execve, and the limit covers the captured
        // output too.
        if (options.file_size_limit != 0) {
            rlimit limit{options.file_size_limit, options.file_size_limit};
            signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        if (options.input_from == InputFrom::closed) {
            close(0);
        }
        // The groups change before the user, because a process that has given up root may no
        // longer change them. The output files are already open by now, so the new ids need no
        // right to create them.
        if (options.group_id >= 0 &&
            (setgroups(0, nullptr) != 0 ||
             setresgid(static_cast<gid_t>(options.group_id), static_cast<gid_t>(options.group_id),
                       static_cast<gid_t>(options.group_id)) != 0)) {
            _exit(126);
        }
        if (options.user_id >= 0 &&
            setresuid(static_cast<uid_t>(options.user_id), static_cast<uid_t>(options.user_id),
                      static_cast<uid_t>(options.user_id)) != 0) {
            _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        if (feed[0] >= 0) {
            close(feed[0]);
            close(feed[1]);
        }
        return run;
    }
    // The bytes go in from a thread of their own, so that a program that reads slowly, or not at
    // all, cannot block the deadline below. A write after the program has ended must fail with
    // EPIPE rather than end this process with SIGPIPE.
    std::thread feeder;
    if (options.input_from == InputFrom::pipe) {
        // Were the parent to keep this read end, a write after the child's end would block on a
        // full pipe instead of failing.
        close(feed[0]);
        signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([fd = feed[1], &bytes = options.input] {
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<size_t>(n);
            }
            // Closing the write end is what tells the program that its input is complete.
            close(fd);
        });
    }

    int status = 0;
    timespec pause{0, 1000000};  // 1 ms, doubled up to 50 ms
    timespec begun;
    clock_gettime(CLOCK_MONOTONIC, &begun);
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        // Asked on each round until it says yes, so the signal goes out at most once. The child
        // has not been reaped at this point, so pid still belongs to it.
        if (options.signal_number != 0 && !run.signalled && options.signal_when && options.signal_when(pid)) {
            kill(pid, options.signal_number);
            run.signalled = true;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds are compared: with a deadline of 10, a start at 5.9 and a check at 16.0
        // differ by 11, so the child is killed after 10.1 seconds.
        if (now.tv_sec - begun.tv_sec > options.deadline_seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timed_out = true;
            break;
        }
        nanosleep(&pause, nullptr);
        // A signal waits for a moment that may be short: look often until it is sent.
        if (pause.tv_nsec < 50000000 && (options.signal_number == 0 || run.signalled)) {
            // The pauses run 1, 2, 4, 8, 16, 32 and 64 ms and stay there.
            pause.tv_nsec *= 2;
        }
    }
    if (feeder.joinable()) {
        feeder.join();
    }
    // A run past its deadline never counts as exited, even if the child ended by itself just
    // before the kill; its exit status is then -1.
    run.exited = !run.timed_out && WIFEXITED(status);
    run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Output sent to a file of the caller's is left there, and out stays empty.
    run.out = options.output_file.empty() ? read_file(out_path) : "";
    run.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    if (options.seam) {
        run.report = parse_report(report_path);
    }
    std::filesystem::remove(report_path);
    return run;
}

// Makes a one-run summary for failure messages, such as "timed out; killed by signal 9; exit
// status -1; stderr: ", followed by at most 2000 bytes of the error text.
std::string describe(const ProgramRun& run) {
    std::ostringstream text;
    if (run.timed_out) {
        text << "timed out; ";
    }
    if (run.signal != 0) {
        text << "killed by signal " << run.signal << "; ";
    }
    text << "exit status " << run.exit_status << "; stderr: " << run.err.substr(0, 2000);
    return text.str();
}
