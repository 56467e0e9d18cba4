// malloc and free for the differential targets: blocks of 16 KiB and more are kept and handed out
// again instead of being returned to AddressSanitizer. Both loaders take such a block for every
// file (helixgen 1 MiB, the engine 16 MiB), the engine's passes one of 21 KiB, and
// AddressSanitizer writes the shadow of the whole block on every allocation and every release
// (about 5,000 of 1 MiB and 340 of 16 MiB a second, whatever the file holds), and hands out fresh
// pages while its quarantine fills. A kept block is still the allocator's own, with its redzones,
// so an access past its end is still reported; only a use after its release, or a second release,
// no longer is, which these targets cannot make anyway (each releases what it loaded only after
// comparing it).
//
// A kept block is filled with junk before it is handed out again: otherwise each vector level
// would get the block the level before it just filled from the same file, and a level that never
// stores its letters would pass. Only its first 64 KiB are filled, which keeps the speed: no
// loader writes more than its file's bytes and a NUL, and no target makes a file of more than
// 40 KiB (the engine loader's: a 32 KiB read and 8 KiB of input).
#include <stddef.h>
#include <string.h>

#include <atomic>

extern "C" void* __interceptor_malloc(size_t size);
extern "C" void __interceptor_free(void* block);
extern "C" void* __interceptor_realloc(void* block, size_t size);

namespace {

constexpr size_t kKeptFrom = 1u << 14;
constexpr int kSlots = 8;  // the fast loader's block and the plain one's, the passes', with room
constexpr size_t kJunkBytes = 1u << 16;
constexpr unsigned char kJunk = 0xA5;  // neither a letter nor a NUL nor a line end

struct Slot {
    std::atomic<void*> block;
    std::atomic<size_t> size;
    std::atomic<bool> in_use;
};

Slot slots[kSlots];
std::atomic<int> slots_taken{0};

void* take_kept(size_t size) {
    int taken = slots_taken.load(std::memory_order_acquire);
    for (int i = 0; i < taken; ++i) {
        Slot& slot = slots[i];
        bool idle = false;
        if (slot.size == size && slot.in_use.compare_exchange_strong(idle, true)) {
            void* block = slot.block.load(std::memory_order_relaxed);
            memset(block, kJunk, size < kJunkBytes ? size : kJunkBytes);
            return block;
        }
    }
    return nullptr;
}

// Keeps a new block while a slot is left; otherwise it stays an ordinary block.
void keep(void* block, size_t size) {
    int at = slots_taken.fetch_add(1);
    if (at >= kSlots) {
        slots_taken.store(kSlots);
        return;
    }
    slots[at].size = size;
    slots[at].in_use.store(true);
    slots[at].block.store(block, std::memory_order_release);
}

Slot* kept_slot(const void* block) {
    if (block == nullptr) {
        return nullptr;
    }
    int taken = slots_taken.load(std::memory_order_acquire);
    for (int i = 0; i < taken && i < kSlots; ++i) {
        if (slots[i].block.load(std::memory_order_acquire) == block) {
            return &slots[i];
        }
    }
    return nullptr;
}

}  // namespace

extern "C" void* malloc(size_t size) {
    if (size < kKeptFrom) {
        return __interceptor_malloc(size);
    }
    void* block = take_kept(size);
    if (block == nullptr) {
        block = __interceptor_malloc(size);
        if (block != nullptr) {
            keep(block, size);
        }
    }
    return block;
}

extern "C" void free(void* block) {
    Slot* slot = kept_slot(block);
    if (slot != nullptr) {
        slot->in_use.store(false);
        return;
    }
    __interceptor_free(block);
}

// A kept block that grows or shrinks moves to a block of its new size; the kept one stays.
extern "C" void* realloc(void* block, size_t size) {
    Slot* slot = kept_slot(block);
    if (slot == nullptr) {
        return __interceptor_realloc(block, size);
    }
    void* moved = malloc(size);
    if (moved != nullptr) {
        size_t old_size = slot->size.load();
        memcpy(moved, block, old_size < size ? old_size : size);
        slot->in_use.store(false);
    }
    return moved;
}
