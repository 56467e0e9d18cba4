// Loading libvelkor at run time and binding its seven exports by name, as any host does.
#ifndef VELKOR_HOST_BINDING_H
#define VELKOR_HOST_BINDING_H

#include <stdint.h>

#include "velkor.h"
#include "velkor_export_list.h"

// One pointer per export of the library's list, typed from the declarations in velkor.h, so a
// change there reaches the host without a second copy of the prototypes or the names.
struct VelkorApi {
    void* handle;
#define VELKOR_API_POINTER(name) decltype(&::name) name;
    VELKOR_EXPORTS(VELKOR_API_POINTER)
#undef VELKOR_API_POINTER
};

// The library to load: $VELKOR_LIBRARY when set and not empty, else the one installed with this
// host (in the library folder next to its own), else the one built with this host.
const char* velkor_library_path(void);

// Opens the library at path and binds every export: 0, or -1 with an "Error: " line on
// standard error and nothing left open.
int bind_velkor(const char* path, VelkorApi* api);

// Closes the library; safe on an api that was never bound or is already released.
void release_velkor(VelkorApi* api);

#endif  // VELKOR_HOST_BINDING_H
