#include "extended_attributes.h"

#include <errno.h>
#include <sys/types.h>
#include <cstring>

#ifdef __linux__
#include <sys/xattr.h>

namespace {

constexpr size_t kListBytes = 65536;   // the kernel's longest list of names (XATTR_LIST_MAX)
constexpr size_t kValueBytes = 65536;  // and its longest value (XATTR_SIZE_MAX)

// The names of fd's attributes, each ending in NUL: their total length, 0 where the file system
// keeps none, -1 when they cannot be listed.
ssize_t list_names(int fd, char* names) {
    ssize_t length = flistxattr(fd, names, kListBytes);
    if (length < 0 && errno == ENOTSUP) {
        return 0;
    }
    return length;
}

bool listed(const char* names, ssize_t length, const char* name) {
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        if (strcmp(names + at, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Static buffers: neither program writes two files at once, and a failed allocation here must
// not turn into a different outcome.
bool carry_extended_attributes(int from, int to) {
    static char wanted[kListBytes];
    static char present[kListBytes];
    static char value[kValueBytes];
    ssize_t wanted_length = list_names(from, wanted);
    ssize_t present_length = list_names(to, present);
    if (wanted_length < 0 || present_length < 0) {
        return false;
    }
    // What the new file was given at its creation (a folder's default ACL) and the old one lacks.
    for (ssize_t at = 0; at < present_length; at += static_cast<ssize_t>(strlen(present + at)) + 1) {
        if (!listed(wanted, wanted_length, present + at) && fremovexattr(to, present + at) != 0) {
            return false;
        }
    }
    for (ssize_t at = 0; at < wanted_length; at += static_cast<ssize_t>(strlen(wanted + at)) + 1) {
        ssize_t size = fgetxattr(from, wanted + at, value, kValueBytes);
        if (size < 0 || fsetxattr(to, wanted + at, value, static_cast<size_t>(size), 0) != 0) {
            return false;
        }
    }
    return true;
}

#else

// The page's WebAssembly build: its file system keeps no attributes.
bool carry_extended_attributes(int, int) {
    return true;
}

#endif
