// Loading a private copy of libvelkor the way a host does: dlopen, then dlsym by plain name.
// Each test loads its own copy, so each starts from a freshly loaded engine whatever ran before.
#ifndef VELKOR_LIBRARY_HANDLE_H
#define VELKOR_LIBRARY_HANDLE_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "test_support.h"
#include "velkor.h"

struct Velkor {
    void* handle = nullptr;
    int32_t (*init_engine)(const char*) = nullptr;
    int32_t (*get_frame_data)(int32_t, int32_t, FrameVertex*, FrameVertex*) = nullptr;
    int32_t (*get_genome_length)(void) = nullptr;
    int32_t (*get_points_per_frame)(void) = nullptr;
    int32_t (*get_max_cells)(void) = nullptr;
    double (*get_core_radius)(void) = nullptr;
    void (*cleanup_engine)(void) = nullptr;
};

template <typename Function>
void bind_export(void* handle, const char* name, Function* target) {
    void* symbol = dlsym(handle, name);
    ASSERT_NE(nullptr, symbol) << name;
    *target = reinterpret_cast<Function>(symbol);
}

// Copies the built library to a path of the running test's own and binds the seven exports.
inline void open_fresh_velkor(Velkor* lib) {
    std::string copy = write_scratch_file("libvelkor.so", read_whole_file(VELKOR_LIBRARY_FILE));
    lib->handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    remove(copy.c_str());  // the mapping outlives the file
    ASSERT_NE(nullptr, lib->handle) << dlerror();
    bind_export(lib->handle, "init_engine", &lib->init_engine);
    bind_export(lib->handle, "get_frame_data", &lib->get_frame_data);
    bind_export(lib->handle, "get_genome_length", &lib->get_genome_length);
    bind_export(lib->handle, "get_points_per_frame", &lib->get_points_per_frame);
    bind_export(lib->handle, "get_max_cells", &lib->get_max_cells);
    bind_export(lib->handle, "get_core_radius", &lib->get_core_radius);
    bind_export(lib->handle, "cleanup_engine", &lib->cleanup_engine);
}

inline void close_velkor(Velkor* lib) {
    if (lib->cleanup_engine != nullptr) lib->cleanup_engine();
    if (lib->handle != nullptr) dlclose(lib->handle);
    *lib = Velkor{};
}

#endif  // VELKOR_LIBRARY_HANDLE_H
