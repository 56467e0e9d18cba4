// Loading libvelkor at run time and binding its seven exports by name, as any host does.
#ifndef VELKOR_HOST_BINDING_H
#define VELKOR_HOST_BINDING_H

#include <stdint.h>

#include "velkor.h"

// One pointer per export, typed from the declarations in velkor.h, so a change there reaches
// the host without a second copy of the prototypes.
struct VelkorApi {
    void* handle;
    decltype(&::init_engine) init_engine;
    decltype(&::get_frame_data) get_frame_data;
    decltype(&::get_genome_length) get_genome_length;
    decltype(&::get_points_per_frame) get_points_per_frame;
    decltype(&::get_max_cells) get_max_cells;
    decltype(&::get_core_radius) get_core_radius;
    decltype(&::cleanup_engine) cleanup_engine;
};

// The library to load: $VELKOR_LIBRARY when set and not empty, else the one installed with this
// host (in the library folder next to its own), else the one built with this host.
const char* velkor_library_path(void);

// Opens the library at path and binds all seven exports: 0, or -1 with an "Error: " line on
// standard error and nothing left open.
int bind_velkor(const char* path, VelkorApi* api);

// Closes the library; safe on an api that was never bound or is already released.
void release_velkor(VelkorApi* api);

#endif  // VELKOR_HOST_BINDING_H
