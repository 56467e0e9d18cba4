#include "output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

struct stat info_of(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

size_t entries_in(const fs::path& dir) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

// Names in dir that begin with '.': the temporaries a writer would leave.
size_t hidden_files(const fs::path& dir) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        n += entry.path().filename().string()[0] == '.' ? 1 : 0;
    }
    return n;
}

}  // namespace

// What a committed file looks like: its text, its mode, and where it landed. While it is written
// the folder shows at most the writer's one temporary, and the earlier file is as it was.
TEST(OutputFile, CommitPutsTheFileInPlace) {
    struct Case {
        const char* what;
        const char* earlier;  // null: no file there before
        mode_t earlier_mode;
        mode_t umask_bits;
        const char* link;  // not null: the path written is this symbolic link to the target
        std::string name;  // the target's name
        mode_t expected_mode;
    };
    const std::string long_name = std::string(250, 'n') + ".csv";
    const Case kCases[] = {
        {"a new file takes 0666 less the umask", nullptr, 0, 022, nullptr, "out.csv", 0644},
        {"a new file under umask 077", nullptr, 0, 077, nullptr, "out.csv", 0600},
        {"an existing file keeps its mode", "earlier\n", 0640, 022, nullptr, "out.csv", 0640},
        {"an existing file keeps a mode the umask would not give", "earlier\n", 0666, 077, nullptr, "out.csv",
         0666},
        {"a link: the file it names is replaced, the link stays", "earlier\n", 0604, 022, "out.csv",
         "out.csv", 0604},
        {"a link into another folder, through a second link", "earlier\n", 0640, 022, "hop.csv",
         "sub/out.csv", 0640},
        {"a chain of 40 links, as many as the kernel follows", "earlier\n", 0644, 022, "chain", "out.csv",
         0644},
        {"a name of 254 characters", "earlier\n", 0644, 022, nullptr, long_name, 0644},
        {"a new file with a name of 254 characters", nullptr, 0, 022, nullptr, long_name, 0644},
    };
    fs::path dir = scratch_folder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        fs::path target = dir / c.name;
        fs::path written = target;
        if (c.earlier != nullptr) {
            write_file(target, c.earlier);
            chmod(target.c_str(), c.earlier_mode);
        }
        if (c.link != nullptr) {
            written = dir / "link.csv";
            if (std::string(c.link) == "hop.csv") {
                fs::create_symlink("sub/out.csv", dir / "hop.csv");  // relative to the link's folder
            }
            if (std::string(c.link) == "chain") {  // link.csv, then chain1 to chain39, then the file
                for (int i = 1; i < 40; ++i) {
                    fs::create_symlink(i == 39 ? c.name : "chain" + std::to_string(i + 1),
                                       dir / ("chain" + std::to_string(i)));
                }
                fs::create_symlink("chain1", written);
            } else {
                fs::create_symlink(c.link, written);
            }
        }
        fs::path folder = target.parent_path();
        size_t before = entries_in(folder);
        ino_t earlier_inode = info_of(target).st_ino;
        mode_t saved = umask(c.umask_bits);
        OutputFile out;
        ASSERT_EQ(0, open_output_file(written.c_str(), &out));
        umask(saved);
        EXPECT_LE(0, out.directory) << "a regular file is written beside itself";
        EXPECT_EQ(c.name.substr(c.name.rfind('/') + 1), out.name);
        fputs("new\n", out.file);
        fflush(out.file);
        EXPECT_EQ(before + (out.temp[0] != '\0' ? 1 : 0), entries_in(folder));
        if (c.earlier != nullptr) {
            EXPECT_EQ(c.earlier, read_file(target)) << "the earlier file changed before the commit";
        }
        EXPECT_EQ(0, commit_output_file(&out));
        EXPECT_EQ("new\n", read_file(target));
        EXPECT_EQ(c.expected_mode, info_of(target).st_mode & 07777);
        if (c.earlier != nullptr) {
            EXPECT_NE(earlier_inode, info_of(target).st_ino) << "written in place, not renamed over";
        }
        if (c.link != nullptr) {
            EXPECT_TRUE(fs::is_symlink(written));
        }
        EXPECT_EQ(0u, hidden_files(folder));
        EXPECT_EQ(-1, out.directory);
    }
    fs::remove_all(dir);
}

// A path of nearly PATH_MAX bytes: the writer never needs more room than the name.
TEST(OutputFile, APathNearTheLimit) {
    fs::path dir = scratch_folder();
    std::string path = dir.string();
    while (path.size() + 1 + 200 + 1 + 250 < PATH_MAX - 1) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    }
    std::string folder = path;
    path += "/" + std::string(250, 'n');
    ASSERT_LT(path.size(), static_cast<size_t>(PATH_MAX));
    ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX) - 260);
    write_file(path, "earlier\n");
    ino_t earlier_inode = info_of(path).st_ino;
    OutputFile out;
    ASSERT_EQ(0, open_output_file(path.c_str(), &out));
    EXPECT_LE(0, out.directory);
    fputs("new\n", out.file);
    EXPECT_EQ(0, commit_output_file(&out));
    EXPECT_EQ("new\n", read_file(path));
    EXPECT_NE(earlier_inode, info_of(path).st_ino);
    EXPECT_EQ(0u, hidden_files(folder));
    fs::remove_all(dir);
}

// As root, a file of another user is replaced with its owner, group and mode; a set-group-id bit
// comes back after the change of owner. A sticky folder of another user does not hold root back.
TEST(OutputFile, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a new file another user's owner";
    }
    struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool sticky;  // in a folder of mode 1777 that the file's owner owns, as a user's own /tmp
    };
    static const Case kCases[] = {
        {"another user and group", 65534, 65534, 0640, false},
        {"root's file of another group", 0, 65534, 0664, false},
        {"set-group-id", 65534, 65534, 02755, false},
        {"another user's file in that user's sticky folder", 65534, 65534, 0644, true},
    };
    fs::path dir = scratch_folder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::path folder = dir / "out";
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.sticky) {
            ASSERT_EQ(0, chown(folder.c_str(), c.uid, c.gid));
            ASSERT_EQ(0, chmod(folder.c_str(), 01777));
        }
        fs::path target = folder / "out.csv";
        write_file(target, "earlier\n");
        ASSERT_EQ(0, chown(target.c_str(), c.uid, c.gid));
        ASSERT_EQ(0, chmod(target.c_str(), c.mode));
        OutputFile out;
        ASSERT_EQ(0, open_output_file(target.c_str(), &out));
        EXPECT_LE(0, out.directory) << "root can keep every owner: no need to write in place";
        fputs("new\n", out.file);
        ASSERT_EQ(0, commit_output_file(&out));
        struct stat after = info_of(target);
        EXPECT_EQ("new\n", read_file(target));
        EXPECT_EQ(c.uid, after.st_uid);
        EXPECT_EQ(c.gid, after.st_gid);
        EXPECT_EQ(c.mode, after.st_mode & 07777);
    }
    fs::remove_all(dir);
}

// A file given up on leaves the earlier one, and no temporary.
TEST(OutputFile, DiscardKeepsTheEarlierFile) {
    fs::path dir = scratch_folder();
    fs::path target = dir / "out.csv";
    write_file(target, "earlier\n");
    OutputFile out;
    ASSERT_EQ(0, open_output_file(target.c_str(), &out));
    fputs("half a file", out.file);
    discard_output_file(&out);
    EXPECT_EQ("earlier\n", read_file(target));
    EXPECT_EQ(0u, hidden_files(dir));
    EXPECT_EQ(1u, entries_in(dir));
    discard_output_file(&out);  // harmless once more
    fs::remove_all(dir);
}

// A device is written directly, and so is a dangling link (fopen creates the file it names); a
// folder that does not exist cannot be written at all.
TEST(OutputFile, WhatIsNotARegularFile) {
    OutputFile out;
    ASSERT_EQ(0, open_output_file("/dev/null", &out));
    EXPECT_EQ(-1, out.directory);
    fputs("gone\n", out.file);
    EXPECT_EQ(0, commit_output_file(&out));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(0, open_output_file("/dev/full", &out));
    fputs("no room\n", out.file);
    EXPECT_EQ(-1, commit_output_file(&out));

    fs::path dir = scratch_folder();
    EXPECT_EQ(-1, open_output_file((dir / "no" / "out.csv").c_str(), &out));
    EXPECT_EQ(0u, hidden_files(dir));

    fs::create_symlink("made.csv", dir / "dangling.csv");
    ASSERT_EQ(0, open_output_file((dir / "dangling.csv").c_str(), &out));
    EXPECT_EQ(-1, out.directory);
    fputs("new\n", out.file);
    EXPECT_EQ(0, commit_output_file(&out));
    EXPECT_EQ("new\n", read_file(dir / "made.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
    fs::remove_all(dir);
}

// Other hard links to the earlier file keep its content: a rename replaces the one name written.
TEST(OutputFile, OtherHardLinksKeepTheEarlierFile) {
    fs::path dir = scratch_folder();
    write_file(dir / "out.csv", "earlier\n");
    fs::create_hard_link(dir / "out.csv", dir / "other.csv");
    OutputFile out;
    ASSERT_EQ(0, open_output_file((dir / "out.csv").c_str(), &out));
    fputs("new\n", out.file);
    ASSERT_EQ(0, commit_output_file(&out));
    EXPECT_EQ("new\n", read_file(dir / "out.csv"));
    EXPECT_EQ("earlier\n", read_file(dir / "other.csv"));
    fs::remove_all(dir);
}

namespace {

// A file's extended attributes (its ACL among them), name by name.
std::map<std::string, std::string> attributes_of(const fs::path& path) {
    std::map<std::string, std::string> found;
    char names[65536];
    ssize_t length = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at > -1 && at < length; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        char value[65536];
        ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
        found[names + at] = size < 0 ? "(unreadable)" : std::string(value, static_cast<size_t>(size));
    }
    return found;
}

// Runs setfacl with args; false when it fails.
bool set_acl(const std::vector<std::string>& args) {
    return run_program("/usr/bin/setfacl", args, fs::temp_directory_path()).exit_status == 0;
}

enum class Landed { kReplaced, kInPlace, kFailed };

// Writes "new\n" to path through the writer as user caller (in a child process when it is not
// this one): where it landed.
Landed write_as(uid_t caller, const fs::path& path) {
    auto write = [&path] {
        OutputFile out;
        if (open_output_file(path.c_str(), &out) != 0) {
            return Landed::kFailed;
        }
        bool aside = out.directory >= 0;
        fputs("new\n", out.file);
        return commit_output_file(&out) != 0 ? Landed::kFailed : aside ? Landed::kReplaced : Landed::kInPlace;
    };
    if (caller == geteuid()) {
        return write();
    }
    pid_t pid = fork();
    if (pid == 0) {
        _exit(setgroups(0, nullptr) == 0 && setresgid(caller, caller, caller) == 0 &&
                      setresuid(caller, caller, caller) == 0
                  ? static_cast<int>(write())
                  : 99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 2 ? static_cast<Landed>(WEXITSTATUS(status))
                                                         : Landed::kFailed;
}

}  // namespace

// A replacement carries everything the earlier file had: its access control list and extended
// attributes; a new file gets what open(O_CREAT, 0666) gives it there, the folder's default ACL
// included. Where an attribute cannot be carried, the file is written in place.
TEST(OutputFile, AReplacementCarriesTheAclAndAttributes) {
    if (geteuid() != 0 || access("/usr/bin/setfacl", X_OK) != 0) {
        GTEST_SKIP() << "needs root (to write as another user) and setfacl (Debian's acl)";
    }
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* what;
        bool earlier;            // a file is there before
        const char* file_acl;    // setfacl -m on the earlier file, or null
        const char* folder_acl;  // setfacl -d -m on the folder (its default ACL), or null
        const char* attribute;   // a user attribute of the earlier file, or null
        mode_t mode;             // the earlier file's
        uid_t caller;            // who writes, owner of the folder and of the earlier file
        Landed landed;
    };
    static const Case kCases[] = {
        {"a file with an ACL", true, "u:4242:rw-,g::---", nullptr, nullptr, 0640, 0, Landed::kReplaced},
        {"a file with a user attribute", true, nullptr, nullptr, "user.origin", 0644, 0, Landed::kReplaced},
        {"a file with an ACL and a user attribute, written by its owner", true, "u:4242:r--", nullptr,
         "user.origin", 0600, kNobody, Landed::kReplaced},
        {"a file with none, in a folder whose default ACL would give a new one an ACL", true, nullptr,
         "u::rw-,u:4242:rw-,g::---,o::---", nullptr, 0644, 0, Landed::kReplaced},
        {"a file with none", true, nullptr, nullptr, nullptr, 0640, 0, Landed::kReplaced},
        {"a new file in a folder with a default ACL", false, nullptr, "u::rw-,u:4242:rw-,g::r--,o::---",
         nullptr, 0, 0, Landed::kReplaced},
        {"a new file in a folder whose default ACL gives others nothing", false, nullptr,
         "u::rw-,g::rw-,o::---", nullptr, 0, 0, Landed::kReplaced},
        {"a user attribute its owner may not read: written in place", true, nullptr, nullptr, "user.origin",
         0200, kNobody, Landed::kInPlace},
    };
    fs::path dir = scratch_folder();
    fs::path folder = dir / "out";
    fs::path target = folder / "out.csv";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(0, chown(folder.c_str(), c.caller, c.caller));
        if (c.folder_acl != nullptr) {
            ASSERT_TRUE(set_acl({"-d", "-m", c.folder_acl, folder.string()}));
        }
        std::map<std::string, std::string> expected;
        mode_t expected_mode = c.mode;
        if (c.earlier) {
            write_file(target, "earlier\n");
            removexattr(target.c_str(), "system.posix_acl_access");  // none from the folder's default
            ASSERT_EQ(0, chown(target.c_str(), c.caller, c.caller));
            ASSERT_EQ(0, chmod(target.c_str(), c.mode));
            if (c.attribute != nullptr && setxattr(target.c_str(), c.attribute, "lab 7", 5, 0) != 0) {
                GTEST_SKIP() << "the scratch folder's file system keeps no user attributes";
            }
            if (c.file_acl != nullptr) {
                ASSERT_TRUE(set_acl({"-m", c.file_acl, target.string()}));
            }
            expected = attributes_of(target);
            expected_mode = info_of(target).st_mode & 07777;
        } else {
            // What the shell's > would make there.
            fs::path probe = folder / "probe";
            close(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
            expected = attributes_of(probe);
            expected_mode = info_of(probe).st_mode & 07777;
            fs::remove(probe);
        }
        ino_t earlier_inode = info_of(target).st_ino;
        EXPECT_EQ(c.landed, write_as(c.caller, target));
        EXPECT_EQ("new\n", read_file(target));
        EXPECT_EQ(expected, attributes_of(target));
        EXPECT_EQ(expected_mode, info_of(target).st_mode & 07777);
        EXPECT_EQ(c.caller, info_of(target).st_uid);
        if (c.earlier) {
            EXPECT_EQ(c.landed == Landed::kInPlace, earlier_inode == info_of(target).st_ino);
        }
        EXPECT_EQ(1u, entries_in(folder)) << "something was left beside it";
    }
    fs::remove_all(dir);
}
