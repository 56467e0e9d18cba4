// A spiral made and written in ranges, as the page's workers make and write it, against the
// whole run: the points bit for bit, and the CSV lines of the ranges joined byte for byte.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "csv_export.h"
#include "owned_records.h"
#include "phi_math.h"
#include "scratch.h"
#include "seeded_random.h"
#include "strands.h"

namespace {

class Cache : public testing::Environment {
   public:
    void SetUp() override { init_fibonacci_cache(); }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new Cache);

constexpr size_t kLength = 12007;

// Every letter, so that every geometry and every offset digit occurs.
std::string random_sequence(size_t n) {
    SeededRandom random{0x5eed};
    std::string s(n, 'A');
    for (char& c : s) {
        c = static_cast<char>('A' + random.below(26));
    }
    return s;
}

bool same_bits(const SpiralPoint& a, const SpiralPoint& b) {
    return memcmp(&a.x, &b.x, sizeof a.x) == 0 && memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           memcmp(&a.z, &b.z, sizeof a.z) == 0 && memcmp(&a.phase, &b.phase, sizeof a.phase) == 0 &&
           memcmp(&a.amplitude, &b.amplitude, sizeof a.amplitude) == 0 && a.geometry == b.geometry &&
           a.base == b.base;
}

struct Range {
    const char* what;
    size_t first;
    size_t count;
};

// Ranges that begin and end where the index gains a digit, single points, and the last points,
// whose offsets wrap to the start of the genome.
const Range kRanges[] = {
    {"the whole genome", 0, kLength},
    {"the first point", 0, 1},
    {"up to the first two-digit index", 1, 9},
    {"across 99 and 100", 98, 4},
    {"from 1000 on", 1000, 3000},
    {"one point at 9999", 9999, 1},
    {"from 10000 on", 10000, 7},
    {"the last two points, which wrap", kLength - 2, 2},
    {"the last point", kLength - 1, 1},
    {"nothing", 500, 0},
};

}  // namespace

TEST(GenerateStrandRange, GivesTheWholeRunsPointsBitForBit) {
    std::string sequence = random_sequence(kLength);
    Genome genome{sequence.data(), kLength, nullptr};
    OwnedSpiralState whole(create_spiral_state(kLength));
    ASSERT_NE(nullptr, whole.get());
    generate_strands(whole.get(), &genome, kLength);
    for (const Range& r : kRanges) {
        SCOPED_TRACE(r.what);
        std::vector<SpiralPoint> one(r.count + 1), two(r.count + 1);
        generate_strand_range(one.data(), two.data(), &genome, r.first, r.count);
        size_t differ = 0;
        for (size_t k = 0; k < r.count; ++k) {
            differ += !same_bits(one[k], whole->strand1[r.first + k]) +
                      !same_bits(two[k], whole->strand2[r.first + k]);
        }
        EXPECT_EQ(0u, differ);
    }
}

TEST(WriteCsvRows, RangesJoinedAreTheExportedFile) {
    std::string sequence = random_sequence(kLength);
    Genome genome{sequence.data(), kLength, nullptr};
    OwnedSpiralState whole(create_spiral_state(kLength));
    ASSERT_NE(nullptr, whole.get());
    generate_strands(whole.get(), &genome, kLength);
    // One pair whose strand-2 fields from z on differ from strand 1's, so the plain writer cannot
    // copy strand 1's tail for it, right at a range's end.
    whole->strand2[4999].z += 1.0;
    std::string path = scratch_folder() + "/whole.csv";
    testing::internal::CaptureStdout();
    export_csv(whole.get(), path.c_str());
    testing::internal::GetCapturedStdout();
    const std::string file = read_file(path);

    struct Cut {
        const char* what;
        std::vector<size_t> starts;  // where the ranges begin; the first at 0
    };
    const Cut kCuts[] = {
        {"one range", {0}},
        {"where the index gains a digit", {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000}},
        {"single pairs, one after the pair that differs", {0, 4999, 5000, 5001, 12006}},
        {"eight equal ranges", {0, 1500, 3001, 4501, 6002, 7503, 9004, 10505}},
    };
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.what);
        std::string joined = kCsvHeader;
        for (size_t j = 0; j < cut.starts.size(); ++j) {
            size_t first = cut.starts[j];
            size_t end = j + 1 < cut.starts.size() ? cut.starts[j + 1] : kLength;
            // Room filled with a mark, so scratch past a range's end would show in the join.
            std::vector<char> room((end - first) * kCsvPairRoom + 1, '#');
            char* stop = write_csv_rows(room.data(), whole->strand1 + first, whole->strand2 + first,
                                        end - first, first);
            joined.append(room.data(), static_cast<size_t>(stop - room.data()));
        }
        EXPECT_EQ(file.size(), joined.size());
        EXPECT_TRUE(file == joined);
    }
}
