// Frame generation on an analysed genome: refusals, the vertices at notable positions, the
// second strand and repeatability.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "engine_state.h"
#include "plain_engine.h"
#include "test_support.h"

namespace {

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kPhi = 1.618033988749895;
constexpr double kMinRadius = 0.6180339887498948;

// An analysed genome with its cell array, cell 0 active, as init_engine leaves it.
struct ReadyEngine {
    std::string sequence;
    std::vector<Cell> cells;
    EngineState state;
};

std::unique_ptr<ReadyEngine> make_ready(const std::string& sequence) {
    auto engine = std::make_unique<ReadyEngine>();
    engine->sequence = sequence;
    engine->state = EngineState{};
    engine->state.sequence = engine->sequence.data();
    engine->state.length = engine->sequence.size();
    testing::internal::CaptureStdout();
    run_analysis(&engine->state);
    testing::internal::GetCapturedStdout();
    engine->cells.assign(static_cast<size_t>(engine->state.max_cells), Cell{});
    engine->cells[0].active = 1;
    engine->state.cells = engine->cells.data();
    return engine;
}

std::string repeat(const char* unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

struct Frame {
    std::vector<FrameVertex> strand1, strand2;
    int32_t result;
};

Frame draw(const EngineState& state, int32_t start, int32_t cell = 0, unsigned char fill = 0xA5) {
    Frame frame;
    frame.strand1.resize(600);
    frame.strand2.resize(600);
    memset(frame.strand1.data(), fill, 600 * sizeof(FrameVertex));
    memset(frame.strand2.data(), fill ^ 0xFF, 600 * sizeof(FrameVertex));
    frame.result = generate_frame(&state, cell, start, frame.strand1.data(), frame.strand2.data());
    return frame;
}

TEST(GenerateFrame, RefusalsWriteNothing) {
    enum Damage { kNone, kNoCells, kNoGenome, kCellInactive };
    struct Case {
        const char* name;
        Damage damage;
        int32_t cell;
        int32_t start;
    };
    static const Case kCases[] = {
        {"cell -1", kNone, -1, 0},
        {"cell 1 was never activated", kNone, 1, 0},
        {"cell equal to max_cells", kNone, 103, 0},
        {"a negative start", kNone, 0, -1},
        {"the lowest start", kNone, 0, INT32_MIN},
        {"the last position one past 2^31 - 1", kNone, 0, INT32_MAX - 106 + 2},
        {"the largest start", kNone, 0, INT32_MAX},
        {"no cell array", kNoCells, 0, 0},
        {"no genome held", kNoGenome, 0, 0},
        {"cell 0 inactive", kCellInactive, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto engine = make_ready("ACGTNACGTTAC");  // 106 points per frame, 103 cells
        ASSERT_EQ(103, engine->state.max_cells);
        if (c.damage == kNoCells) {
            engine->state.cells = nullptr;
        }
        if (c.damage == kNoGenome) {
            engine->state.length = 0;
        }
        if (c.damage == kCellInactive) {
            engine->cells[0].active = 0;
        }
        Frame frame = draw(engine->state, c.start, c.cell);
        Frame untouched = draw(engine->state, 0, -1);
        EXPECT_EQ(-1, frame.result);
        EXPECT_EQ(0, memcmp(untouched.strand1.data(), frame.strand1.data(), 600 * sizeof(FrameVertex)));
        EXPECT_EQ(0, memcmp(untouched.strand2.data(), frame.strand2.data(), 600 * sizeof(FrameVertex)));
    }
}

TEST(GenerateFrame, LastPositionMayBeTheLargest) {
    auto engine = make_ready("ACGTNACGTTAC");
    Frame frame = draw(engine->state, INT32_MAX - 106 + 1);
    ASSERT_EQ(106, frame.result);
    // Position 2^31 - 1 reads letter (2^31 - 1) mod 12 = 7.
    EXPECT_EQ('G', frame.strand1[105].base);
}

// Vertex 0 at start 0: t = 0, so the radius is core_radius, the angle and height are 0 and the
// trimer is 0.
TEST(GenerateFrame, VertexZeroAtStartZero) {
    auto engine = make_ready(repeat("ACGT", 500));  // core radius above the floor
    const EngineState& s = engine->state;
    ASSERT_GT(s.core_radius, kMinRadius);
    Frame frame = draw(s, 0);
    ASSERT_EQ(s.points_per_frame, frame.result);

    const FrameVertex& v1 = frame.strand1[0];
    const FrameVertex& v2 = frame.strand2[0];
    int32_t dim = s.tetramer_dims[27];  // ACGT
    EXPECT_EQ(27, v1.tetramer);
    EXPECT_EQ(dim, v1.dimension);
    EXPECT_EQ('A', v1.base);
    EXPECT_EQ(static_cast<float>(s.core_radius * cos(dim * kGoldenAngle) + 0.0), v1.x);
    EXPECT_EQ(static_cast<float>(s.core_radius * sin(dim * kGoldenAngle) + 0.0), v1.y);
    EXPECT_EQ(0.0f, v1.z);
    EXPECT_EQ(static_cast<float>((s.core_radius * cos(-dim * kGoldenAngle) + s.strand_separation) + 0.0),
              v2.x);
    EXPECT_EQ(static_cast<float>((s.core_radius * sin(-dim * kGoldenAngle) - s.strand_separation) + 0.0),
              v2.y);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.codon_colors[0][k], v1.color[k]);
    }
    const float row_a[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(row_a[k], v1.transition_row[k]);
    }
}

// Start equal to the length: the letter and its tags come from position 0 again, the geometry
// from the unwrapped t.
TEST(GenerateFrame, StartEqualToLength) {
    auto engine = make_ready(repeat("ACGT", 500));
    const EngineState& s = engine->state;
    Frame first = draw(s, 0);
    Frame again = draw(s, 2000);
    ASSERT_EQ(s.points_per_frame, again.result);

    const FrameVertex& v = again.strand1[0];
    EXPECT_EQ(first.strand1[0].base, v.base);
    EXPECT_EQ(first.strand1[0].tetramer, v.tetramer);
    EXPECT_EQ(first.strand1[0].dimension, v.dimension);
    EXPECT_EQ(0, memcmp(first.strand1[0].transition_row, v.transition_row, sizeof v.transition_row));

    double t = 2000.0;
    double a = (kGoldenAngle * t) * (1.0 + s.autocorrelation[2000 % 32] * 0.1);
    double a1 = a + v.dimension * kGoldenAngle;
    double h = sin(t * 0.1) * kPhi + (t / s.points_per_frame) * 8.0;
    EXPECT_EQ(static_cast<float>(kMinRadius * cos(a1) + 0.0), v.x);
    EXPECT_EQ(static_cast<float>(kMinRadius * sin(a1) + 0.0), v.y);
    EXPECT_EQ(static_cast<float>(h + 0.0), v.z);
}

// Genomes of at most 1458 bases have a core radius below the floor: every vertex sits on it.
TEST(GenerateFrame, SmallGenomeKeepsTheRadiusFloor) {
    auto engine = make_ready("ACGTNACGTTAC");
    Frame frame = draw(engine->state, 0);
    ASSERT_EQ(106, frame.result);
    for (int j = 0; j < 106; ++j) {
        SCOPED_TRACE("vertex " + std::to_string(j));
        EXPECT_NEAR(kMinRadius, hypot(frame.strand1[j].x, frame.strand1[j].y), 1e-6);
    }
}

// The hue names the trimer (code x 5.625 degrees), so it shows which window each vertex used.
TEST(GenerateFrame, LetterTagsAlongTheRing) {
    auto engine = make_ready("ACGTTGNC");
    const EngineState& s = engine->state;
    Frame frame = draw(s, 0);
    ASSERT_EQ(104, frame.result);
    struct Case {
        int vertex;
        char base;
        uint8_t tetramer;
        int trimer;
        int row;
    };
    static const Case kCases[] = {
        {0, 'A', 27, 0, 0},  // positions 0 and 1 take trimer 0
        {1, 'C', 1 * 64 + 2 * 16 + 3 * 4 + 3, 0, 1},
        {2, 'G', 2 * 64 + 3 * 16 + 3 * 4 + 2, 6, 2},   // ACG
        {6, 'N', 0 * 64 + 1 * 16, 3 * 16 + 2 * 4, 0},  // N is coded as A; N C then the end
        {7, 'C', 1 * 64, 2 * 16 + 0 * 4 + 1, 1},       // the window past the end codes 0
        {8, 'A', 27, 0, 0},                            // the ring starts again
        {10, 'G', 2 * 64 + 3 * 16 + 3 * 4 + 2, 6, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("vertex " + std::to_string(c.vertex));
        const FrameVertex& v = frame.strand1[c.vertex];
        EXPECT_EQ(c.base, v.base);
        EXPECT_EQ(c.tetramer, v.tetramer);
        EXPECT_EQ(s.tetramer_dims[c.tetramer], v.dimension);
        EXPECT_EQ(static_cast<float>(c.trimer * 5.625), v.color[0]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(static_cast<float>(s.transition[c.row][k]), v.transition_row[k]);
        }
    }
}

TEST(GenerateFrame, SecondStrandCopiesTheFirst) {
    auto engine = make_ready(repeat("ACGGT", 300));
    Frame frame = draw(engine->state, 77, 0, 0xC3);
    ASSERT_EQ(engine->state.points_per_frame, frame.result);
    for (int j = 0; j < frame.result; ++j) {
        SCOPED_TRACE("vertex " + std::to_string(j));
        const unsigned char* b1 = reinterpret_cast<const unsigned char*>(&frame.strand1[j]);
        const unsigned char* b2 = reinterpret_cast<const unsigned char*>(&frame.strand2[j]);
        EXPECT_EQ(0, memcmp(b1 + 8, b2 + 8, 40));
        // Strand 1's padding keeps the host's bytes; strand 2 receives them.
        EXPECT_EQ(0xC3, frame.strand1[j].padding[0]);
        EXPECT_EQ(0xC3, frame.strand1[j].padding[1]);
    }
}

TEST(GenerateFrame, SameCallSameBytes) {
    auto engine = make_ready(repeat("ATGCGTTANC", 170));
    Frame one = draw(engine->state, 12345);
    Frame two = draw(engine->state, 12345);
    ASSERT_EQ(one.result, two.result);
    size_t bytes = static_cast<size_t>(one.result) * sizeof(FrameVertex);
    EXPECT_EQ(0, memcmp(one.strand1.data(), two.strand1.data(), bytes));
    EXPECT_EQ(0, memcmp(one.strand2.data(), two.strand2.data(), bytes));
}

TEST(GenerateFrame, CellPositionOffsetsEveryVertex) {
    auto engine = make_ready("ACGTNACGTTAC");
    Frame plain = draw(engine->state, 0);
    engine->cells[0].position[0] = 1.5;
    engine->cells[0].position[1] = -2.0;
    engine->cells[0].position[2] = 3.25;
    Frame moved = draw(engine->state, 0);
    ASSERT_EQ(106, moved.result);
    for (int j = 0; j < 106; ++j) {
        SCOPED_TRACE("vertex " + std::to_string(j));
        EXPECT_NEAR(plain.strand1[j].x + 1.5, moved.strand1[j].x, 1e-5);
        EXPECT_NEAR(plain.strand1[j].y - 2.0, moved.strand1[j].y, 1e-5);
        EXPECT_NEAR(plain.strand2[j].x + 1.5, moved.strand2[j].x, 1e-5);
        EXPECT_NEAR(plain.strand1[j].z + 3.25, moved.strand1[j].z, 1e-5);
    }
    EXPECT_EQ(3.25f, moved.strand1[0].z);
}

// Every byte of both strands, padding included, against the plain per-vertex code: short genomes
// whose tetramer windows run past the end, starts at and around the length, the ring's wrap
// inside a frame, and the largest positions.
TEST(GenerateFrame, EqualsThePlainFrameOnRandomGenomes) {
    static const size_t kLengths[] = {1, 2, 3, 4, 5, 7, 31, 32, 33, 999, 1458, 1459, 4096, 99999};
    static const char* const kAlphabets[] = {"ACGT", "ACGTNRY"};
    uint64_t seed = 40;
    for (const char* alphabet : kAlphabets) {
        for (size_t length : kLengths) {
            auto engine = make_ready(random_letters(length, seed++, alphabet));
            engine->cells[0].position[0] = 0.25;
            engine->cells[0].position[1] = -3.5;
            engine->cells[0].position[2] = 7.0;
            const EngineState& s = engine->state;
            int32_t n = s.points_per_frame;
            int32_t len = static_cast<int32_t>(length);
            const int32_t starts[] = {0,
                                      1,
                                      2,
                                      len - 1,
                                      len,
                                      len + 1,
                                      len - n / 2 > 0 ? len - n / 2 : 3,
                                      3 * len + 5,
                                      12345678,
                                      INT32_MAX - n + 1};
            for (int32_t start : starts) {
                if (start < 0) {
                    continue;
                }
                SCOPED_TRACE("length " + std::to_string(length) + ", alphabet " + alphabet + ", start " +
                             std::to_string(start));
                Frame fast = draw(s, start, 0, 0x5C);
                Frame plain;
                plain.strand1.assign(600, FrameVertex{});
                plain.strand2.assign(600, FrameVertex{});
                memset(plain.strand1.data(), 0x5C, 600 * sizeof(FrameVertex));
                memset(plain.strand2.data(), 0x5C ^ 0xFF, 600 * sizeof(FrameVertex));
                plain.result = plain_generate_frame(&s, 0, start, plain.strand1.data(), plain.strand2.data());
                ASSERT_EQ(plain.result, fast.result);
                EXPECT_EQ(0, memcmp(plain.strand1.data(), fast.strand1.data(), 600 * sizeof(FrameVertex)));
                EXPECT_EQ(0, memcmp(plain.strand2.data(), fast.strand2.data(), 600 * sizeof(FrameVertex)));
            }
        }
    }
}

}  // namespace

// g++ turns a sin and a cos of the same angle into one sincos call in the frame loop; that is
// only sound while glibc's sincos gives the very bits of its sin and cos. Separate calls through
// volatile pointers cannot be fused, so they are the reference, on angles shaped like the
// frame's (golden-angle multiples plus or minus a dimension's turn) and on angles far out.
TEST(GenerateFrame, FusedSinCosGivesTheBitsOfSeparateCalls) {
    double (*volatile separate_sin)(double) = sin;
    double (*volatile separate_cos)(double) = cos;
    SeededRandom random{12345};
    int differ = 0;
    for (int i = 0; i < 2000000; ++i) {
        uint64_t r = random.next();
        double t = static_cast<double>(r % 16777216u);
        double turn = static_cast<double>((r >> 24) % 9) * kGoldenAngle;
        double angle = i % 4 == 3 ? static_cast<double>(r >> 11) * 0x1p-53 * 2e7 - 1e7
                                  : kGoldenAngle * t * (1.0 + static_cast<double>((r >> 32) % 32) * 0.01) +
                                        (i % 2 == 0 ? turn : -turn);
        double fused_sin, fused_cos;
        sincos(angle, &fused_sin, &fused_cos);
        double plain_sin = separate_sin(angle), plain_cos = separate_cos(angle);
        if (memcmp(&fused_sin, &plain_sin, 8) != 0 || memcmp(&fused_cos, &plain_cos, 8) != 0) {
            differ++;
        }
    }
    EXPECT_EQ(0, differ);
}
