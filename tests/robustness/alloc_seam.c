/* An allocation seam for the tests, loaded with LD_PRELOAD: counts every malloc, calloc, realloc
 * and aligned_alloc a program makes from the start of main on, fails the k-th one, and tells the test what
 * happened.
 *
 *   HELIX_ALLOC_FAIL_AT=k   fail the k-th counted call (1 is the first); 0 or unset: fail none
 *   HELIX_ALLOC_REPORT=path write the report there when main returns
 *
 * The report, one item per line:
 *   call I KIND SIZE OWNER     every counted call, I from 1 (KIND malloc, calloc, realloc or
 *                              aligned_alloc; SIZE
 *                              the bytes asked for; OWNER program or runtime, see below)
 *   failed I                   the call that was made to fail, if there was one
 *   calls N                    how many calls were counted
 *   live_program_blocks N      blocks the program itself took and had not released when main
 *                              returned
 *   open_files N               files opened with fopen or fdopen during main and not closed
 *   status S                   main's return value
 *
 * A call belongs to the program when it comes straight from the main executable or from a
 * library whose file name holds "velkor"; allocations the C runtime makes for itself (stdio
 * buffers, the dynamic loader) belong to the runtime. Only program blocks are checked at the end:
 * the runtime keeps some of its own (the stdout buffer) until the process exits.
 *
 * Counting starts when main is entered: the seam wraps __libc_start_main and hands it its own
 * main, so what the loader and the static constructors allocate is never counted. No report is
 * written when the program leaves through exit() instead of returning from main. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void* (*MallocFn)(size_t);
typedef void* (*CallocFn)(size_t, size_t);
typedef void* (*ReallocFn)(void*, size_t);
typedef void* (*AlignedAllocFn)(size_t, size_t);
typedef void (*FreeFn)(void*);
typedef FILE* (*FopenFn)(const char*, const char*);
typedef FILE* (*FdopenFn)(int, const char*);
typedef int (*FcloseFn)(FILE*);
typedef int (*MainFn)(int, char**, char**);
typedef int (*StartMainFn)(MainFn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

enum { kKindMalloc, kKindCalloc, kKindRealloc, kKindAlignedAlloc };
static const char* const kKindNames[] = {"malloc", "calloc", "realloc", "aligned_alloc"};

enum { kMaxTrace = 1 << 16, kLiveSlots = 1 << 14, kBootstrapBytes = 1 << 16 };

struct TraceEntry {
    uint8_t kind;
    uint8_t program;
    size_t size;
};

static MallocFn real_malloc;
static CallocFn real_calloc;
static ReallocFn real_realloc;
static AlignedAllocFn real_aligned_alloc;
static FreeFn real_free;
static FopenFn real_fopen;
static FopenFn real_fopen64;
static FdopenFn real_fdopen;
static FcloseFn real_fclose;
static MainFn real_main;

static int resolving;
static int counting;
static uint64_t fail_at;
static uint64_t calls;
static uint64_t failed_call;
static const char* report_path;
static void* main_base;
static long open_files;

static struct TraceEntry trace[kMaxTrace];
/* Open addressing over the blocks' addresses, kept disguised so that a leak checker in the
 * process does not take this table for a reference that keeps a leaked block reachable. */
static uintptr_t live[kLiveSlots];
static const uintptr_t kDisguise = (uintptr_t)0x5a5a5a5a5a5a5a5aull;
static const uintptr_t kTombstone = 1;
static long live_count;

/* dlsym may allocate before the real allocator is known; those few blocks come from here. */
static _Alignas(16) char bootstrap[kBootstrapBytes];
static size_t bootstrap_used;

static int from_bootstrap(const void* p) {
    return (const char*)p >= bootstrap && (const char*)p < bootstrap + sizeof bootstrap;
}

static void* bootstrap_alloc(size_t size) {
    size_t rounded = (size + 15) & ~(size_t)15;
    if (rounded < size || rounded > sizeof bootstrap - bootstrap_used)
        return NULL;
    void* p = bootstrap + bootstrap_used;
    bootstrap_used += rounded;
    return p;
}

static void resolve(void) {
    if (real_free != NULL || resolving)
        return;
    resolving = 1;
    real_malloc = (MallocFn)dlsym(RTLD_NEXT, "malloc");
    real_calloc = (CallocFn)dlsym(RTLD_NEXT, "calloc");
    real_realloc = (ReallocFn)dlsym(RTLD_NEXT, "realloc");
    real_aligned_alloc = (AlignedAllocFn)dlsym(RTLD_NEXT, "aligned_alloc");
    real_fopen = (FopenFn)dlsym(RTLD_NEXT, "fopen");
    real_fopen64 = (FopenFn)dlsym(RTLD_NEXT, "fopen64");
    real_fdopen = (FdopenFn)dlsym(RTLD_NEXT, "fdopen");
    real_fclose = (FcloseFn)dlsym(RTLD_NEXT, "fclose");
    real_free = (FreeFn)dlsym(RTLD_NEXT, "free");
    resolving = 0;
}

/* ─── who asked ───────────────────────────────────────────────────────────── */

static int is_program_caller(const void* return_address) {
    Dl_info info;
    if (return_address == NULL || dladdr(return_address, &info) == 0)
        return 0;
    if (main_base != NULL && info.dli_fbase == main_base)
        return 1;
    const char* name = info.dli_fname != NULL ? strrchr(info.dli_fname, '/') : NULL;
    name = name != NULL ? name + 1 : info.dli_fname;
    return name != NULL && strstr(name, "velkor") != NULL;
}

/* ─── the program's live blocks ───────────────────────────────────────────── */

static size_t slot_of(uintptr_t key) {
    return (key >> 4) * 2654435761u % kLiveSlots;
}

static void live_add(const void* p) {
    uintptr_t key = (uintptr_t)p ^ kDisguise;
    size_t i = slot_of(key);
    for (size_t n = 0; n < kLiveSlots; n++, i = (i + 1) % kLiveSlots) {
        if (live[i] == 0 || live[i] == kTombstone) {
            live[i] = key;
            live_count++;
            return;
        }
    }
}

static void live_remove(const void* p) {
    uintptr_t key = (uintptr_t)p ^ kDisguise;
    size_t i = slot_of(key);
    for (size_t n = 0; n < kLiveSlots && live[i] != 0; n++, i = (i + 1) % kLiveSlots) {
        if (live[i] == key) {
            live[i] = kTombstone;
            live_count--;
            return;
        }
    }
}

/* ─── counting and failing ────────────────────────────────────────────────── */

/* Records one call; 1 when it is the one to fail. */
static int count_call(int kind, size_t size, int program) {
    if (!counting)
        return 0;
    calls++;
    if (calls <= kMaxTrace) {
        trace[calls - 1].kind = (uint8_t)kind;
        trace[calls - 1].program = (uint8_t)program;
        trace[calls - 1].size = size;
    }
    if (calls == fail_at) {
        failed_call = calls;
        return 1;
    }
    return 0;
}

void* malloc(size_t size) {
    resolve();
    if (real_malloc == NULL)
        return bootstrap_alloc(size);
    int program = counting && is_program_caller(__builtin_return_address(0));
    if (count_call(kKindMalloc, size, program)) {
        errno = ENOMEM;
        return NULL;
    }
    void* p = real_malloc(size);
    if (p != NULL && program)
        live_add(p);
    return p;
}

void* calloc(size_t count, size_t size) {
    resolve();
    if (real_calloc == NULL) {
        if (size != 0 && count > SIZE_MAX / size)
            return NULL;
        void* p = bootstrap_alloc(count * size);
        if (p != NULL)
            memset(p, 0, count * size);
        return p;
    }
    int program = counting && is_program_caller(__builtin_return_address(0));
    size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    if (count_call(kKindCalloc, bytes, program)) {
        errno = ENOMEM;
        return NULL;
    }
    void* p = real_calloc(count, size);
    if (p != NULL && program)
        live_add(p);
    return p;
}

void* realloc(void* old, size_t size) {
    resolve();
    if (from_bootstrap(old) || real_realloc == NULL) {
        void* p = bootstrap_alloc(size);
        if (p != NULL && old != NULL)
            memcpy(p, old, size); /* the arena is contiguous */
        return p;
    }
    int program = counting && is_program_caller(__builtin_return_address(0));
    if (count_call(kKindRealloc, size, program)) {
        errno = ENOMEM;
        return NULL; /* the old block stays as it was */
    }
    void* p = real_realloc(old, size);
    if (p != NULL || size == 0) {
        if (old != NULL)
            live_remove(old);
        if (p != NULL && program)
            live_add(p);
    }
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) {
    resolve();
    if (real_aligned_alloc == NULL)
        return NULL; /* only the program asks for these, long after start-up */
    int program = counting && is_program_caller(__builtin_return_address(0));
    if (count_call(kKindAlignedAlloc, size, program)) {
        errno = ENOMEM;
        return NULL;
    }
    void* p = real_aligned_alloc(alignment, size);
    if (p != NULL && program)
        live_add(p);
    return p;
}

void free(void* p) {
    if (p == NULL || from_bootstrap(p))
        return;
    resolve();
    live_remove(p);
    real_free(p);
}

/* ─── files ───────────────────────────────────────────────────────────────── */

static FILE* open_counted(FopenFn opener, const char* path, const char* mode) {
    FILE* file = opener(path, mode);
    if (file != NULL && counting)
        open_files++;
    return file;
}

FILE* fopen(const char* path, const char* mode) {
    resolve();
    return open_counted(real_fopen, path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    resolve();
    return open_counted(real_fopen64 != NULL ? real_fopen64 : real_fopen, path, mode);
}

FILE* fdopen(int fd, const char* mode) {
    resolve();
    FILE* file = real_fdopen(fd, mode);
    if (file != NULL && counting)
        open_files++;
    return file;
}

int fclose(FILE* file) {
    resolve();
    if (counting && file != NULL && file != stdin && file != stdout && file != stderr)
        open_files--;
    return real_fclose(file);
}

/* ─── the report ──────────────────────────────────────────────────────────── */

struct Out {
    int fd;
    char buffer[4096];
    size_t used;
};

static void out_flush(struct Out* out) {
    size_t done = 0;
    while (done < out->used) {
        ssize_t n = write(out->fd, out->buffer + done, out->used - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    out->used = 0;
}

static void out_text(struct Out* out, const char* text) {
    for (; *text != '\0'; ++text) {
        if (out->used == sizeof out->buffer)
            out_flush(out);
        out->buffer[out->used++] = *text;
    }
}

static void out_number(struct Out* out, uint64_t value) {
    char digits[24];
    char* p = digits + sizeof digits - 1;
    *p = '\0';
    do {
        *--p = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out_text(out, p);
}

static void out_signed(struct Out* out, long value) {
    if (value < 0) {
        out_text(out, "-");
        out_number(out, (uint64_t)(-(value + 1)) + 1);
    } else {
        out_number(out, (uint64_t)value);
    }
}

static void write_report(int status) {
    if (report_path == NULL || report_path[0] == '\0')
        return;
    static struct Out out;
    out.fd = open(report_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out.fd < 0)
        return;
    uint64_t traced = calls < kMaxTrace ? calls : kMaxTrace;
    for (uint64_t i = 0; i < traced; ++i) {
        out_text(&out, "call ");
        out_number(&out, i + 1);
        out_text(&out, " ");
        out_text(&out, kKindNames[trace[i].kind]);
        out_text(&out, " ");
        out_number(&out, trace[i].size);
        out_text(&out, trace[i].program ? " program\n" : " runtime\n");
    }
    if (failed_call != 0) {
        out_text(&out, "failed ");
        out_number(&out, failed_call);
        out_text(&out, "\n");
    }
    out_text(&out, "calls ");
    out_number(&out, calls);
    out_text(&out, "\nlive_program_blocks ");
    out_signed(&out, live_count);
    out_text(&out, "\nopen_files ");
    out_signed(&out, open_files);
    out_text(&out, "\nstatus ");
    out_signed(&out, status);
    out_text(&out, "\n");
    out_flush(&out);
    close(out.fd);
}

/* ─── main ────────────────────────────────────────────────────────────────── */

static int counted_main(int argc, char** argv, char** envp) {
    const char* at = getenv("HELIX_ALLOC_FAIL_AT");
    fail_at = at != NULL ? strtoull(at, NULL, 10) : 0;
    report_path = getenv("HELIX_ALLOC_REPORT");
    Dl_info info;
    if (dladdr((void*)real_main, &info) != 0)
        main_base = info.dli_fbase;
    counting = 1;
    int status = real_main(argc, argv, envp);
    counting = 0;
    write_report(status);
    return status;
}

int __libc_start_main(MainFn main_fn, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    StartMainFn real_start = (StartMainFn)dlsym(RTLD_NEXT, "__libc_start_main");
    real_main = main_fn;
    return real_start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}
