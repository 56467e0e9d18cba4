// Run-time binding of libvelkor: dlopen, then dlsym for each export by its plain name.
#include "velkor_binding.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Binds one export; the cast from an object pointer to a function pointer is what POSIX dlsym
// requires of every host.
template <typename Function>
bool bind_symbol(void* handle, const char* name, const char* path, Function* target) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        fprintf(stderr, "Error: %s has no export %s\n", path, name);
        return false;
    }
    *target = reinterpret_cast<Function>(symbol);
    return true;
}

// The library installed with this program, VELKOR_INSTALLED_LIBRARY taken from the folder of
// the program's own file; null when no file is there (as in the build tree).
const char* installed_library_path(void) {
    static char path[PATH_MAX];
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return nullptr;
    }
    self[length] = '\0';
    char* slash = strrchr(self, '/');
    if (slash == nullptr) {
        return nullptr;
    }
    *slash = '\0';
    int written = snprintf(path, sizeof path, "%s/%s", self, VELKOR_INSTALLED_LIBRARY);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
        return nullptr;
    }
    return access(path, F_OK) == 0 ? path : nullptr;
}

}  // namespace

const char* velkor_library_path(void) {
    const char* chosen = getenv("VELKOR_LIBRARY");
    if (chosen != nullptr && chosen[0] != '\0') {
        return chosen;
    }
    const char* installed = installed_library_path();
    return installed != nullptr ? installed : VELKOR_DEFAULT_LIBRARY;
}

int bind_velkor(const char* path, VelkorApi* api) {
    *api = VelkorApi{};
    api->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (api->handle == nullptr) {
        fprintf(stderr, "Error: Cannot load %s: %s\n", path, dlerror());
        return -1;
    }
    // The first export missing ends the binding.
    bool bound = true;
#define VELKOR_BIND(name) bound = bound && bind_symbol(api->handle, #name, path, &api->name);
    VELKOR_EXPORTS(VELKOR_BIND)
#undef VELKOR_BIND
    if (!bound) {
        release_velkor(api);
        return -1;
    }
    return 0;
}

void release_velkor(VelkorApi* api) {
    if (api->handle != nullptr) {
        dlclose(api->handle);
    }
    *api = VelkorApi{};
}
