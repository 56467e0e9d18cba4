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

// The seven exports, typed from the public header itself. The library is closed when the record
// goes, so that a test that stops at a failed ASSERT_* leaves nothing loaded.
struct Velkor {
    void* handle = nullptr;
    decltype(&::init_engine) init_engine = nullptr;
    decltype(&::get_frame_data) get_frame_data = nullptr;
    decltype(&::get_genome_length) get_genome_length = nullptr;
    decltype(&::get_points_per_frame) get_points_per_frame = nullptr;
    decltype(&::get_max_cells) get_max_cells = nullptr;
    decltype(&::get_core_radius) get_core_radius = nullptr;
    decltype(&::cleanup_engine) cleanup_engine = nullptr;

    Velkor() = default;
    Velkor(const Velkor&) = delete;
    Velkor& operator=(const Velkor&) = delete;
    ~Velkor();
};

template <typename Function>
void bind_export(void* handle, const char* name, Function* target) {
    void* symbol = dlsym(handle, name);
    ASSERT_NE(nullptr, symbol) << name;
    *target = reinterpret_cast<Function>(symbol);
}

// Copies the built library to a path of the running test's own and binds the seven exports.
inline void open_fresh_velkor(Velkor* lib) {
    std::string copy = write_scratch_file("libvelkor.so", read_file(VELKOR_LIBRARY_PATH));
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

// Runs cleanup_engine and unloads the library; a second call does nothing.
inline void close_velkor(Velkor* lib) {
    if (lib->cleanup_engine != nullptr) {
        lib->cleanup_engine();
    }
    if (lib->handle != nullptr) {
        dlclose(lib->handle);
    }
    lib->handle = nullptr;
    lib->init_engine = nullptr;
    lib->get_frame_data = nullptr;
    lib->get_genome_length = nullptr;
    lib->get_points_per_frame = nullptr;
    lib->get_max_cells = nullptr;
    lib->get_core_radius = nullptr;
    lib->cleanup_engine = nullptr;
}

inline Velkor::~Velkor() {
    close_velkor(this);
}

#endif  // VELKOR_LIBRARY_HANDLE_H
