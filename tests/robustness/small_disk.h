// A small tmpfs for the tests that fill a disk: mounted in a mount namespace of the test's own, so
// that it goes with the process. Only root may mount.
#ifndef HELIX_SMALL_DISK_H
#define HELIX_SMALL_DISK_H

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Mounts a tmpfs with the given options (such as "size=512k") at dir/disk; false when this
// process may not mount.
inline bool mount_small_disk(const std::string& dir, const char* options = "size=512k") {
    std::string disk = dir + "/disk";
    mkdir(disk.c_str(), 0755);
    static bool private_namespace = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return private_namespace && mount("tmpfs", disk.c_str(), "tmpfs", 0, options) == 0;
}

inline void unmount_small_disk(const std::string& dir) {
    umount2((dir + "/disk").c_str(), MNT_DETACH);
}

#endif  // HELIX_SMALL_DISK_H
