// engine_reinit LIBRARY FIRST SECOND: through velkor_host's binding, init_engine on FIRST, then
// on SECOND, printing after each what the host sees: the result, the four getters and a digest
// of frames at five starts. With an allocation of the second call made to fail, a test sees
// whether the earlier genome still serves exactly what it served.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velkor_binding.h"

namespace {

constexpr size_t kRecords = 700;  // more than any points_per_frame

uint64_t fnv1a(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ p[i]) * 0x100000001B3ull;
    }
    return h;
}

void report(const char* label, int32_t result, const VelkorApi& api, FrameVertex* strand1,
            FrameVertex* strand2) {
    int32_t length = api.get_genome_length();
    printf("%s: result %d\n", label, result);
    printf("%s: getters %d %d %d %.17g\n", label, length, api.get_points_per_frame(), api.get_max_cells(),
           api.get_core_radius());
    const int32_t starts[] = {0, 1, length - 1, length, 12345};
    uint64_t h = 0xCBF29CE484222325ull;
    for (int32_t start : starts) {
        memset(strand1, 0xA5, kRecords * sizeof(FrameVertex));
        memset(strand2, 0x5A, kRecords * sizeof(FrameVertex));
        int32_t written = api.get_frame_data(0, start, strand1, strand2);
        h = fnv1a(h, &written, sizeof written);
        h = fnv1a(h, strand1, kRecords * sizeof(FrameVertex));
        h = fnv1a(h, strand2, kRecords * sizeof(FrameVertex));
    }
    printf("%s: frames %016llx\n", label, static_cast<unsigned long long>(h));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("Usage: engine_reinit LIBRARY FIRST SECOND\n", stderr);
        return 2;
    }
    FrameVertex* strand1 = static_cast<FrameVertex*>(malloc(kRecords * sizeof(FrameVertex)));
    FrameVertex* strand2 = static_cast<FrameVertex*>(malloc(kRecords * sizeof(FrameVertex)));
    VelkorApi api;
    if (strand1 == nullptr || strand2 == nullptr || bind_velkor(argv[1], &api) != 0) {
        free(strand1);
        free(strand2);
        return 1;
    }
    report("first", api.init_engine(argv[2]), api, strand1, strand2);
    report("second", api.init_engine(argv[3]), api, strand1, strand2);
    api.cleanup_engine();
    release_velkor(&api);
    free(strand1);
    free(strand2);
    return 0;
}
