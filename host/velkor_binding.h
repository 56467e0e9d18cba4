// Loading libvelkor at run time and binding its seven exports by name, as any host does.
#ifndef VELKOR_HOST_BINDING_H
#define VELKOR_HOST_BINDING_H

#include <stdint.h>

#include "velkor.h"

struct VelkorApi {
    void* handle;
    int32_t (*init_engine)(const char* fasta_path);
    int32_t (*get_frame_data)(int32_t cell_index, int32_t start, FrameVertex* strand1,
                              FrameVertex* strand2);
    int32_t (*get_genome_length)(void);
    int32_t (*get_points_per_frame)(void);
    int32_t (*get_max_cells)(void);
    double (*get_core_radius)(void);
    void (*cleanup_engine)(void);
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
