// libvelkor's exports on arbitrary bytes given as a FASTA file: init_engine, the getters,
// get_frame_data over the whole genome and at the edges of what it accepts, cleanup_engine.
#include <math.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "velkor.h"

namespace {

constexpr int32_t kMaxBases = 16777215;
constexpr size_t kRecords = 600;  // more than any points_per_frame, to see writes past it
// The fills differ, so bytes carried from one strand's array to the other show up as a change.
constexpr unsigned char kFill1 = 0xA5, kFill2 = 0x5A;

std::vector<FrameVertex> strand1(kRecords), strand2(kRecords);
std::vector<FrameVertex> pristine1(kRecords), pristine2(kRecords);  // the fills, to compare with

// Run before every call under test, so that records left by an earlier frame cannot pass for
// freshly written ones.
void fill_arrays() {
    memset(strand1.data(), kFill1, kRecords * sizeof(FrameVertex));
    memset(strand2.data(), kFill2, kRecords * sizeof(FrameVertex));
}

// Records from on hold the fill still.
bool untouched(const std::vector<FrameVertex>& strand, size_t from,
               const std::vector<FrameVertex>& pristine) {
    // from may equal kRecords, which compares nothing, but must not exceed it, or the unsigned
    // count wraps.
    return memcmp(strand.data() + from, pristine.data() + from, (kRecords - from) * sizeof(FrameVertex)) == 0;
}

// A refusal means both the result -1 and two arrays without a single changed byte.
void check_refused(int32_t cell, int32_t start) {
    fill_arrays();
    FUZZ_CHECK(get_frame_data(cell, start, strand1.data(), strand2.data()) == -1);
    FUZZ_CHECK(untouched(strand1, 0, pristine1) && untouched(strand2, 0, pristine2));
}

// Expects cell 0 to accept this start and fill exactly points records in each array; points must
// not exceed kRecords.
void check_frame(int32_t start, int32_t points) {
    fill_arrays();
    FUZZ_CHECK(get_frame_data(0, start, strand1.data(), strand2.data()) == points);
    for (int32_t j = 0; j < points; ++j) {
        const FrameVertex& v = strand1[static_cast<size_t>(j)];
        const FrameVertex& w = strand2[static_cast<size_t>(j)];
        FUZZ_CHECK(v.dimension >= 1 && v.dimension <= 8);
        FUZZ_CHECK(v.base >= 'A' && v.base <= 'Z');
        FUZZ_CHECK(isfinite(v.x) && isfinite(v.y) && isfinite(v.z));
        FUZZ_CHECK(isfinite(w.x) && isfinite(w.y));
        for (float c : v.color)
            FUZZ_CHECK(isfinite(c));
        float sum = 0.0f;
        for (float p : v.transition_row) {
            FUZZ_CHECK(p >= 0.0f && p <= 1.0f);
            sum += p;
        }
        FUZZ_CHECK(fabsf(sum - 1.0f) <= 4e-7f);                        // four roundings to float, at most
        FUZZ_CHECK(v.padding[0] == kFill1 && v.padding[1] == kFill1);  // strand 1's are never written
        // The 40 bytes from offset 8 must match between the strands, so the checks made on v cover
        // w as well; only x and y of w need their own.
        FUZZ_CHECK(memcmp(reinterpret_cast<const char*>(&v) + 8, reinterpret_cast<const char*>(&w) + 8, 40) ==
                   0);
    }
    FUZZ_CHECK(untouched(strand1, static_cast<size_t>(points), pristine1));
    FUZZ_CHECK(untouched(strand2, static_cast<size_t>(points), pristine2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
    // The reference copies are filled once here and only read afterwards, so every input compares
    // against the same bytes.
    memset(pristine1.data(), kFill1, kRecords * sizeof(FrameVertex));
    memset(pristine2.data(), kFill2, kRecords * sizeof(FrameVertex));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_input(data, size);
    int32_t result = init_engine(fuzz_input_path());
    int32_t length = get_genome_length();
    int32_t points = get_points_per_frame();
    // An empty string stands for both reasons to refuse a file, so one comparison with the result
    // covers them.
    const std::string expected =
        fuzz_compression(data, size) != nullptr ? "" : fuzz_expected_sequence(data, size);
    FUZZ_CHECK((result == 0) == !expected.empty());  // refused: compressed, or no base
    if (result != 0) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(length == 0);  // each input starts from a released engine
        // After a failed load even the plainest request, cell 0 from position 0, must be turned
        // down.
        check_refused(0, 0);
    } else {
        FUZZ_CHECK(length >= 1 && length <= kMaxBases);
        // A longer sequence is cut at kMaxBases, and the expected letters past that point are
        // never looked up.
        FUZZ_CHECK(static_cast<size_t>(length) == (expected.size() < static_cast<size_t>(kMaxBases)
                                                       ? expected.size()
                                                       : static_cast<size_t>(kMaxBases)));
        // The upper bound of 599 leaves at least one of the 600 records after a frame to reveal a
        // write past its end.
        FUZZ_CHECK(points >= 100 && points <= 599);
        int32_t cells = get_max_cells();
        FUZZ_CHECK(cells >= 20 && cells <= 220);
        FUZZ_CHECK(isfinite(get_core_radius()) && get_core_radius() > 0.0);

        // Every position once (the last frame runs round the ring), then the edges.
        for (int32_t start = 0, frames = 0; start < length && frames < 64; start += points, frames++) {
            check_frame(start, points);
            // Positions wrap at the genome's length: with 250 letters and 100 points, the third
            // frame starts at 200 and shows letters 200 to 249, then 0 to 49.
            for (int32_t j = 0; j < points; ++j)
                FUZZ_CHECK(strand1[static_cast<size_t>(j)].base ==
                           expected[static_cast<size_t>((start + j) % length)]);
        }
        uint32_t picked = 0;
        // Inputs shorter than four bytes leave the remaining bytes of picked at zero.
        memcpy(&picked, data, size < sizeof picked ? size : sizeof picked);
        // These starts lie on the last letter, one past it, beyond two full turns, anywhere below
        // 2^30, and at the largest start whose last position still fits an int32_t. With 100
        // points that is 2147483548, whose frame ends at 2147483647.
        const int32_t starts[] = {length - 1, length, 2 * length + 3,
                                  static_cast<int32_t>(picked % (1u << 30)), INT32_MAX - points + 1};
        for (int32_t start : starts)
            check_frame(start, points);
        check_refused(0, -1);
        // One further than the last accepted start, so the frame's final position would pass
        // INT32_MAX.
        check_refused(0, INT32_MAX - points + 2);
        // Cell 1 is below get_max_cells(), which is at least 20 here, and must be refused all the
        // same.
        check_refused(1, 0);
        check_refused(cells, 0);
        check_refused(-1, 0);
    }
    // Reached after a failed load too; the zero length checked next is what the following input
    // relies on if its own load is refused.
    cleanup_engine();
    FUZZ_CHECK(get_genome_length() == 0);
    check_refused(0, 0);
    return 0;
}
