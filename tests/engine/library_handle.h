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
#include "velkor_export_list.h"

// The exports of the library's list, typed from the public header itself. The library is closed
// when the record goes, so that a test that stops at a failed ASSERT_* leaves nothing loaded.
struct Velkor {
    void* handle = nullptr;
#define VELKOR_TEST_POINTER(name) decltype(&::name) name = nullptr;
    VELKOR_EXPORTS(VELKOR_TEST_POINTER)
#undef VELKOR_TEST_POINTER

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

// Copies the built library to a path of the running test's own and binds every export.
inline void open_fresh_velkor(Velkor* lib) {
    std::string copy = write_scratch_file("libvelkor.so", read_file(VELKOR_LIBRARY_PATH));
    lib->handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    remove(copy.c_str());  // the mapping outlives the file
    ASSERT_NE(nullptr, lib->handle) << dlerror();
#define VELKOR_TEST_BIND(name) bind_export(lib->handle, #name, &lib->name);
    VELKOR_EXPORTS(VELKOR_TEST_BIND)
#undef VELKOR_TEST_BIND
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
#define VELKOR_TEST_UNBIND(name) lib->name = nullptr;
    VELKOR_EXPORTS(VELKOR_TEST_UNBIND)
#undef VELKOR_TEST_UNBIND
}

inline Velkor::~Velkor() {
    close_velkor(this);
}

#endif  // VELKOR_LIBRARY_HANDLE_H
