// The output file's promise, through both programs: a write that fails or is cut short keeps the
// earlier file byte for byte and leaves nothing beside it (a full disk, a disk without inodes, a
// file size limit, each signal that ends the process, and SIGKILL where the file system has
// unnamed files), with names of 250 characters, both with unnamed temporaries and with named ones
// (no_unnamed_files.so takes O_TMPFILE away); and, run as an unprivileged user, fopen's rules for
// who may write a file, with the earlier file's owner kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch.h"
#include "small_disk.h"
#include "writer_temporaries.h"

namespace fs = std::filesystem;

namespace {

const std::string kLongName = std::string(246, 'L') + ".csv";  // 250 characters

// One of the two programs: how it is told to write a CSV of a given size, and what it says.
struct Program {
    const char* name;
    const char* path;
    std::function<std::vector<std::string>(const std::string& input, uint64_t size, const std::string& out)>
        args;
    const char* cannot_create;  // the error line's text before the path
    const char* cannot_write;
    int failed_status;  // the exit status after either error
};

const Program kPrograms[] = {
    {"helixgen", HELIXGEN_PATH,
     [](const std::string& input, uint64_t size, const std::string& out) {
         return std::vector<std::string>{input, std::to_string(size), out};
     },
     "Error: Cannot create output file: ", "Error: Failed to write output file: ", 0},
    // size frames of points_per_frame vertices, one position apart
    {"velkor_host", VELKOR_HOST_PATH,
     [](const std::string& input, uint64_t size, const std::string& out) {
         return std::vector<std::string>{input, std::to_string(size), "0", "1", out};
     },
     "Error: Cannot create ", "Error: Cannot write ", 1},
};

// How the writer's temporary is made: unnamed where the file system allows it, or named.
struct Temporaries {
    const char* what;
    std::string preload;
};

const Temporaries kTemporaries[] = {
    {"unnamed temporaries", ""},
    {"named temporaries", NO_UNNAMED_FILES},
};

std::string earlier_csv() {
    std::string text = "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n";
    for (int i = 0; text.size() < 100000; ++i) {
        text += "1," + std::to_string(i) + ",0.000000,1.000000,2.000000,3.000000,4.000000e+00,0,A,Point\n";
    }
    return text;
}

std::string genome_of(uint64_t letters) {
    std::string text = ">test genome\n";
    const char kBases[] = "ACGTTGCAAGCT";
    for (uint64_t i = 0; i < letters; ++i) {
        text += kBases[(i * 7 + i / 13) % 12];
        if (i % 80 == 79) {
            text += '\n';
        }
    }
    return text + "\n";
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace

// A write that fails keeps the earlier file and leaves nothing beside it, with a long name.
TEST(OutputPromise, AFailedWriteKeepsTheEarlierFile) {
    enum class Setup { kFullDisk, kNoInodes, kSizeLimit };
    struct Case {
        const char* what;
        Setup setup;
        bool create_fails;  // the file cannot even be begun: the create error, not the write error
    };
    static const Case kCases[] = {
        {"a file size limit", Setup::kSizeLimit, false},
        {"a full disk", Setup::kFullDisk, false},
        {"a disk without a free inode", Setup::kNoInodes, true},
    };
    std::string skipped;
    const std::string earlier = earlier_csv();
    std::string dir = scratch_folder("run");
    write_file(dir + "/input.fasta", genome_of(48502));
    for (const Case& c : kCases) {
        for (const Temporaries& t : kTemporaries) {
            for (const Program& p : kPrograms) {
                SCOPED_TRACE(std::string(c.what) + ", " + t.what + ", " + p.name);
                RunOptions options;
                options.preload = t.preload;
                std::string folder = dir;
                if (c.setup == Setup::kSizeLimit) {
                    options.file_size_limit = 256 << 10;
                    fs::create_directories(dir + "/out");
                    folder = dir + "/out";
                } else {
                    if (!mount_small_disk(
                            dir, c.setup == Setup::kFullDisk ? "size=512k" : "size=4m,nr_inodes=8")) {
                        if (skipped.find(c.what) == std::string::npos) {
                            skipped += std::string(skipped.empty() ? "" : "; ") + c.what;
                        }
                        continue;
                    }
                    folder = dir + "/disk";
                }
                std::string relative = folder.substr(dir.size() + 1) + "/" + kLongName;
                write_file(folder + "/" + kLongName, earlier);
                ASSERT_EQ(earlier, read_file(folder + "/" + kLongName));
                if (c.setup == Setup::kNoInodes) {
                    for (int i = 0; i < 100; ++i) {  // until the disk takes no more files
                        std::string fill = folder + "/fill" + std::to_string(i);
                        FILE* f = fopen(fill.c_str(), "w");
                        if (f == nullptr) {
                            break;
                        }
                        fclose(f);
                    }
                }
                std::set<std::string> before = names_in(folder);
                ProgramRun run = run_program(
                    p.path, p.args("input.fasta", p.name[0] == 'h' ? 48502 : 100, relative), dir, options);
                EXPECT_TRUE(run.exited) << describe(run);
                EXPECT_EQ(p.failed_status, run.exit_status);
                EXPECT_EQ(std::string(c.create_fails ? p.cannot_create : p.cannot_write) + relative + "\n",
                          run.err);
                EXPECT_TRUE(earlier == read_file(folder + "/" + kLongName))
                    << "the earlier file was not kept";
                EXPECT_EQ(before, names_in(folder)) << "something was left beside the file";
                if (c.setup == Setup::kSizeLimit) {
                    fs::remove_all(folder);
                } else {
                    unmount_small_disk(dir);
                }
            }
        }
    }
    fs::remove_all(dir);
    if (!skipped.empty()) {
        GTEST_SKIP() << "this process cannot mount a small disk (it must be root): " << skipped;
    }
}

// Each signal that ends the process, sent in the middle of a large write, ends it as that signal
// does, keeps the earlier file and leaves nothing beside it; so does SIGKILL, where the temporary
// is unnamed.
TEST(OutputPromise, ASignalInTheMiddleOfTheWriteKeepsTheEarlierFile) {
    struct Case {
        const char* what;
        int signal_number;
    };
    const Case kCases[] = {
        {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
        {"SIGPIPE", SIGPIPE}, {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},
        {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGPWR", SIGPWR},
        {"SIGABRT", SIGABRT}, {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX}, {"SIGKILL", SIGKILL},
    };
    const std::string earlier = earlier_csv();
    std::string dir = scratch_folder("run");
    write_file(dir + "/input.fasta", genome_of(1000998));  // about 180 MB of CSV from either program
    std::string folder = dir + "/out";
    fs::create_directories(folder);
    std::string target = folder + "/" + kLongName;
    for (const Case& c : kCases) {
        for (const Temporaries& t : kTemporaries) {
            for (const Program& p : kPrograms) {
                SCOPED_TRACE(std::string(c.what) + ", " + t.what + ", " + p.name);
                if (c.signal_number == SIGKILL && !t.preload.empty()) {
                    continue;  // nothing can remove a named temporary after SIGKILL
                }
                write_file(target, earlier);
                std::string seen;
                RunOptions options;
                options.preload = t.preload;
                options.signal_number = c.signal_number;
                options.signal_when = [&](int pid) {
                    seen = temporary_being_written(pid, folder, 1 << 20).path;
                    return !seen.empty();
                };
                ProgramRun run = run_program(
                    p.path, p.args("input.fasta", p.name[0] == 'h' ? 1000998 : 1000, "out/" + kLongName), dir,
                    options);
                ASSERT_TRUE(run.signalled)
                    << "the write ended before the signal could be sent; " << describe(run);
                bool unnamed = seen.find(" (deleted)") != std::string::npos;
                if (!t.preload.empty()) {
                    EXPECT_FALSE(unnamed) << seen;
                } else if (!unnamed) {
                    printf("[ note     ] this file system has no unnamed files: %s\n", seen.c_str());
                    if (c.signal_number == SIGKILL) {
                        fs::remove_all(folder);  // SIGKILL left the named temporary
                        fs::create_directories(folder);
                        continue;
                    }
                }
                EXPECT_EQ(c.signal_number, run.signal) << describe(run);
                EXPECT_TRUE(earlier == read_file(target)) << "the earlier file was not kept";
                EXPECT_EQ(std::set<std::string>{kLongName}, names_in(folder))
                    << "something was left beside it";
            }
        }
    }
    fs::remove_all(dir);
}

// Run as nobody: fopen's rules for who may write a file hold, and the earlier file keeps its
// owner; a file that cannot be replaced with its owner, group and mode is written in place, and
// the temporary made for it, named or not, is gone.
TEST(OutputPromise, AnotherUserKeepsToFopensRules) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can run the programs as another user and give files other owners";
    }
    constexpr uid_t kCaller = 65534;               // nobody
    constexpr gid_t kGroup = 65534;                // nogroup
    constexpr uid_t kOther = 65533;                // another user, who need not have a name
    enum class Folder { kOwn, kSticky, kClosed };  // the caller's 0755, root's 1777, root's 0755
    enum class Outcome { kRefused, kReplaced, kInPlace, kCreated };
    struct Case {
        const char* what;
        Folder folder;
        bool earlier;  // a file is there before
        uid_t owner;
        gid_t group;
        mode_t mode;
        Outcome outcome;
    };
    static const Case kCases[] = {
        {"a read-only file of one's own", Folder::kOwn, true, kCaller, kGroup, 0444, Outcome::kRefused},
        {"another user's file the caller may not write", Folder::kOwn, true, kOther, kGroup, 0644,
         Outcome::kRefused},
        {"another user's file the caller may write: its owner cannot be given", Folder::kOwn, true, kOther,
         kGroup, 0666, Outcome::kInPlace},
        {"one's own file", Folder::kOwn, true, kCaller, kGroup, 0640, Outcome::kReplaced},
        {"a new file", Folder::kOwn, false, kCaller, kGroup, 0, Outcome::kCreated},
        {"another user's writable file in a sticky folder: no rename", Folder::kSticky, true, kOther, kOther,
         0666, Outcome::kInPlace},
        {"another user's read-only file in a sticky folder", Folder::kSticky, true, kOther, kOther, 0644,
         Outcome::kRefused},
        {"one's own file in a sticky folder", Folder::kSticky, true, kCaller, kGroup, 0600,
         Outcome::kReplaced},
        {"one's own file in a folder the caller may not write", Folder::kClosed, true, kCaller, kGroup, 0644,
         Outcome::kInPlace},
        {"a read-only file in a folder the caller may not write", Folder::kClosed, true, kCaller, kGroup,
         0444, Outcome::kRefused},
    };
    const std::string earlier = "an earlier, complete CSV file\n";
    mode_t mask = umask(0);
    umask(mask);
    std::string dir = scratch_folder("run");
    chmod(dir.c_str(), 0755);
    fs::create_directories(dir + "/in");
    write_file(dir + "/in/input.fasta", genome_of(1000));
    std::string folder = dir + "/out";
    // The programs and what they load, copied where the caller can reach them: the checkout may lie
    // in a folder that only its owner may enter, as a clone in mktemp -d does.
    std::string bin = dir + "/bin";
    fs::create_directories(bin);
    chmod(bin.c_str(), 0755);
    for (const char* file : {HELIXGEN_PATH, VELKOR_HOST_PATH, VELKOR_LIBRARY_PATH, NO_UNNAMED_FILES}) {
        fs::copy_file(file, bin + "/" + fs::path(file).filename().string());
    }
    const std::string library =
        "VELKOR_LIBRARY=" + bin + "/" + fs::path(VELKOR_LIBRARY_PATH).filename().string();
    const Temporaries kReachableTemporaries[] = {
        {kTemporaries[0].what, ""},
        {kTemporaries[1].what, bin + "/" + fs::path(NO_UNNAMED_FILES).filename().string()},
    };
    RunOptions as_caller;
    as_caller.user_id = static_cast<int>(kCaller);
    as_caller.group_id = static_cast<int>(kGroup);
    as_caller.environment = {library};
    ProgramRun probe =
        run_program(bin + "/" + fs::path(HELIXGEN_PATH).filename().string(), {"--version"}, dir, as_caller);
    if (probe.exit_status != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "nobody cannot run a program copied to " << bin << ": " << describe(probe);
    }
    for (const Program& p : kPrograms) {
        std::string program = bin + "/" + fs::path(p.path).filename().string();
        // The complete file, written by root elsewhere, for the runs that write.
        fs::create_directories(dir + "/reference");
        std::vector<std::string> args = p.args("../in/input.fasta", p.name[0] == 'h' ? 500 : 3, "out.csv");
        RunOptions as_root;
        as_root.environment = {library};
        ProgramRun reference = run_program(program, args, dir + "/reference", as_root);
        ASSERT_EQ(0, reference.exit_status) << describe(reference);
        std::string complete = read_file(dir + "/reference/out.csv");
        ASSERT_FALSE(complete.empty());
        for (const Case& c : kCases) {
            for (const Temporaries& t : kReachableTemporaries) {
                SCOPED_TRACE(std::string(c.what) + ", " + t.what + ", " + p.name);
                fs::remove_all(folder);
                fs::create_directories(folder);
                ASSERT_EQ(0, c.folder == Folder::kOwn ? chown(folder.c_str(), kCaller, kGroup) : 0);
                chmod(folder.c_str(), c.folder == Folder::kSticky ? 01777 : 0755);
                std::string target = folder + "/out.csv";
                struct stat before {};
                if (c.earlier) {
                    write_file(target, earlier);
                    ASSERT_EQ(0, chown(target.c_str(), c.owner, c.group));
                    ASSERT_EQ(0, chmod(target.c_str(), c.mode));
                    stat(target.c_str(), &before);
                }
                RunOptions options = as_caller;
                options.preload = t.preload;
                std::vector<std::string> run_args =
                    p.args("in/input.fasta", p.name[0] == 'h' ? 500 : 3, "out/out.csv");
                ProgramRun run = run_program(program, run_args, dir, options);
                ASSERT_TRUE(run.exited) << describe(run);
                struct stat after {};
                ASSERT_EQ(0, stat(target.c_str(), &after));
                if (c.outcome == Outcome::kRefused) {
                    EXPECT_EQ(p.failed_status, run.exit_status);
                    EXPECT_EQ(std::string(p.cannot_create) + "out/out.csv\n", run.err);
                    EXPECT_EQ(earlier, read_file(target)) << "the earlier file was not kept";
                } else {
                    EXPECT_EQ(0, run.exit_status) << describe(run);
                    EXPECT_EQ("", run.err);
                    EXPECT_TRUE(complete == read_file(target)) << "the file is not the complete CSV";
                }
                if (c.outcome == Outcome::kCreated) {
                    EXPECT_EQ(kCaller, after.st_uid);
                    EXPECT_EQ(0666 & ~mask, after.st_mode & 07777);
                } else {
                    EXPECT_EQ(before.st_uid, after.st_uid) << "the owner changed";
                    EXPECT_EQ(before.st_gid, after.st_gid) << "the group changed";
                    EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777) << "the mode changed";
                    bool same_inode = before.st_ino == after.st_ino;
                    EXPECT_EQ(c.outcome != Outcome::kReplaced, same_inode)
                        << "renamed over, or written in place";
                }
                EXPECT_EQ(std::set<std::string>{"out.csv"}, names_in(folder))
                    << "something was left beside it";
            }
        }
    }
    fs::remove_all(dir);
}

namespace {

constexpr char kProtectedSymlinks[] = "/proc/sys/fs/protected_symlinks";

// The kernel's guard of links in sticky folders open to all (fs.protected_symlinks, on by
// Debian's default), on while a test needs it and then as it was.
struct ProtectedSymlinks {
    std::string earlier = read_file(kProtectedSymlinks);
    bool on = false;
    ProtectedSymlinks() {
        if (!earlier.empty() && earlier != "1\n") {
            write_file(kProtectedSymlinks, "1\n");
        }
        on = read_file(kProtectedSymlinks) == "1\n";
    }
    ~ProtectedSymlinks() {
        if (!earlier.empty() && earlier != "1\n") {
            write_file(kProtectedSymlinks, earlier);
        }
    }
};

}  // namespace

// Root writes its CSV in a sticky folder open to all, as /tmp is, where another user keeps a file
// of its own under that name and swaps in a link to a file of root's: there before the run, and
// right after each look the program takes at the name, in turn. The kernel follows no such link
// for root, and neither does the writer: root's file is never written, and nothing is left beside.
TEST(OutputPromise, ALinkSwappedInIsNeverFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give files to another user and turn fs.protected_symlinks on";
    }
    ProtectedSymlinks guard;
    if (!guard.on) {
        GTEST_SKIP() << "fs.protected_symlinks cannot be turned on here";
    }
    constexpr uid_t kOther = 65534;  // nobody
    constexpr int kMostLooks = 64;   // far more than either program takes
    const std::string roots = "root's own file\n";
    std::string dir = scratch_folder("run");
    write_file(dir + "/input.fasta", genome_of(1000));
    fs::create_directories(dir + "/keep");
    std::string victim = dir + "/keep/root.csv";
    std::string folder = dir + "/tmp";
    std::string report = dir + "/swapped";
    for (const Program& p : kPrograms) {
        for (int look = 0; look <= kMostLooks; ++look) {
            SCOPED_TRACE(std::string(p.name) + (look == 0
                                                    ? ", the link there before the run"
                                                    : ", swapped in after look " + std::to_string(look)));
            fs::remove_all(folder);
            fs::create_directories(folder);
            chmod(folder.c_str(), 01777);
            write_file(folder + "/out.csv", "another user's file\n");
            ASSERT_EQ(0, chown((folder + "/out.csv").c_str(), kOther, kOther));
            fs::create_symlink(victim, folder + "/.swap");
            ASSERT_EQ(0, lchown((folder + "/.swap").c_str(), kOther, kOther));
            if (look == 0) {
                fs::rename(folder + "/.swap", folder + "/out.csv");
            }
            write_file(victim, roots);
            struct stat before {};
            stat(victim.c_str(), &before);
            fs::remove(report);
            RunOptions options;
            options.preload = LINK_SWAP;
            options.environment = {"HELIX_SWAP_NAME=out.csv", "HELIX_SWAP_AT=" + std::to_string(look),
                                   "HELIX_SWAP_LINK=" + folder + "/.swap",
                                   "HELIX_SWAP_TARGET=" + folder + "/out.csv", "HELIX_SWAP_REPORT=" + report};
            ProgramRun run = run_program(
                p.path, p.args("input.fasta", p.name[0] == 'h' ? 500 : 3, "tmp/out.csv"), dir, options);
            ASSERT_TRUE(run.exited) << describe(run);
            struct stat after {};
            stat(victim.c_str(), &after);
            EXPECT_TRUE(roots == read_file(victim)) << "root's file was written through the link";
            EXPECT_EQ(before.st_ino, after.st_ino) << "root's file was replaced through the link";
            // Refused as fopen is refused (the link there from the start), or written; nothing else.
            if (look == 0 || !run.err.empty() || run.exit_status != 0) {
                EXPECT_EQ(p.failed_status, run.exit_status);
                EXPECT_EQ(std::string(p.cannot_create) + "tmp/out.csv\n", run.err);
            }
            std::set<std::string> left = names_in(folder);
            left.erase(".swap");
            EXPECT_EQ(std::set<std::string>{"out.csv"}, left) << "something was left beside it";
            if (look > 0 && !file_exists(report)) {
                break;  // the program took fewer looks: every one has had its swap
            }
            ASSERT_LT(look, kMostLooks) << "the swap was still made after every look";
        }
    }
    fs::remove_all(dir);
}

namespace {

// chattr +a (append) or -a on folder; false when its file system has no such flag.
bool set_append_only(const std::string& folder, bool on) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return done;
}

}  // namespace

// Where no rename can put the CSV, both programs end as fopen("w") would: a file bind-mounted
// over the CSV (as a container's -v host.csv:/data/out.csv), whose rename fails with EBUSY, and an
// append-only folder (chattr +a), where a name is never replaced or removed. The CSV is written in
// place or created there, and nothing is left beside it.
TEST(OutputPromise, WhereNoRenameCanSucceedTheFileIsWrittenInPlace) {
    enum class Setup { kBindMount, kAppendOnly };
    struct Case {
        const char* what;
        Setup setup;
        bool earlier;  // a file is there before
    };
    static const Case kCases[] = {
        {"a file bind-mounted over the CSV", Setup::kBindMount, true},
        {"an existing CSV in an append-only folder", Setup::kAppendOnly, true},
        {"a new CSV in an append-only folder", Setup::kAppendOnly, false},
    };
    std::string dir = scratch_folder("run");
    write_file(dir + "/input.fasta", genome_of(1000));
    if (!mount_small_disk(dir, "size=8m")) {
        fs::remove_all(dir);
        GTEST_SKIP()
            << "this process cannot mount a scratch disk for bind mounts and chattr (it must be root)";
    }
    std::string disk = dir + "/disk";
    std::string folder = disk + "/data";
    std::string target = folder + "/out.csv";
    std::string host = disk + "/host.csv";  // what is bind-mounted over the CSV
    for (const Program& p : kPrograms) {
        std::vector<std::string> args =
            p.args("input.fasta", p.name[0] == 'h' ? 500 : 3, "disk/data/out.csv");
        fs::create_directories(folder);
        ProgramRun reference = run_program(p.path, args, dir);
        ASSERT_EQ(0, reference.exit_status) << describe(reference);
        std::string complete = read_file(target);
        ASSERT_FALSE(complete.empty());
        for (const Case& c : kCases) {
            for (const Temporaries& t : kTemporaries) {
                SCOPED_TRACE(std::string(c.what) + ", " + t.what + ", " + p.name);
                fs::remove_all(folder);
                fs::remove(host);
                fs::create_directories(folder);
                std::string written = c.setup == Setup::kBindMount ? host : target;
                if (c.earlier) {
                    write_file(target, "an earlier CSV\n");
                }
                if (c.setup == Setup::kBindMount) {
                    write_file(host, "the host's earlier CSV\n");
                    ASSERT_EQ(0, mount(host.c_str(), target.c_str(), nullptr, MS_BIND, nullptr));
                } else if (!set_append_only(folder, true)) {
                    unmount_small_disk(dir);
                    fs::remove_all(dir);
                    GTEST_SKIP() << "the scratch disk's file system has no append-only folders";
                }
                struct stat before {};
                stat(written.c_str(), &before);
                RunOptions options;
                options.preload = t.preload;
                ProgramRun run = run_program(p.path, args, dir, options);
                EXPECT_EQ(0, run.exit_status) << describe(run);
                EXPECT_EQ("", run.err);
                EXPECT_TRUE(complete == read_file(written)) << "the file is not the complete CSV";
                EXPECT_EQ(std::set<std::string>{"out.csv"}, names_in(folder))
                    << "something was left beside it";
                if (c.earlier) {
                    struct stat after {};
                    stat(written.c_str(), &after);
                    EXPECT_EQ(before.st_ino, after.st_ino) << "not written in place";
                }
                if (c.setup == Setup::kBindMount) {
                    umount2(target.c_str(), MNT_DETACH);
                } else {
                    set_append_only(folder, false);
                }
            }
        }
    }
    unmount_small_disk(dir);
    fs::remove_all(dir);
}
