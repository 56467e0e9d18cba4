/*
 * Checks export_csv by writing point arrays to a scratch file and comparing the bytes, along with
 * the messages on standard output and standard error. Small fixed points pin the exact text, while
 * a large random set is compared with a reference built by printf_pair. Failures are provoked with
 * a missing directory and with /dev/full, where the file opens but writing fails. The export
 * call's result is not used, so success or failure is read from the captured streams and the file.
 */
#include "csv_export.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "printf_lines.h"

#include "scratch.h"
#include "seeded_random.h"

TEST(ExportCsv, WritesInterleavedLines) {
    // The values probe rounding and signs: 1e-7 is too small for six decimals and prints as
    // 0.000000, while -0.0000004 in strand 2 also rounds to zero but keeps its sign as -0.000000.
    SpiralPoint strand1[] = {
        {15.005, 0.005, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {-1.25, 2.5, 1e-7, 2.399963229728653, 24.9715367938, 3, 'C'},
    };
    SpiralPoint strand2[] = {
        {15.5, -0.5, 0.005, 0.0, -1.6056423563102, 0, 'A'},
        {0.0, -0.0000004, 1e-7, 2.399963229728653, 24.9715367938, 3, 'C'},
    };
    SpiralState state{strand1, strand2, 2, 2};
    std::filesystem::path dir = scratch_folder();
    std::filesystem::path path = dir / "out.csv";
    write_file(path, std::string(100000, 'x'));  // an existing file is overwritten from the start
    testing::internal::CaptureStdout();
    export_csv(&state, path.c_str());
    EXPECT_EQ("Exported spiral to: " + path.string() + "\n", testing::internal::GetCapturedStdout());
    // Points alternate between strands under one index. Amplitude is in exponent form, the other
    // numbers have six decimals, and the geometry column is the name for the dimension: 0 gives
    // Point, 3 gives Tetrahedron.
    EXPECT_EQ(
        "strand,index,x,y,z,phase,amplitude,dimension,base,geometry\n"
        "1,0,15.005000,0.005000,0.005000,0.000000,-1.605642e+00,0,A,Point\n"
        "2,0,15.500000,-0.500000,0.005000,0.000000,-1.605642e+00,0,A,Point\n"
        "1,1,-1.250000,2.500000,0.000000,2.399963,2.497154e+01,3,C,Tetrahedron\n"
        "2,1,0.000000,-0.000000,0.000000,2.399963,2.497154e+01,3,C,Tetrahedron\n",
        read_file(path));
    std::filesystem::remove_all(dir);
}

TEST(ExportCsv, Failures) {
    // Null strands go with a count of 0, so the export must not read a point before checking the
    // count.
    SpiralState empty{nullptr, nullptr, 0, 0};
    std::filesystem::path dir = scratch_folder();
    struct Case {
        const char* what;
        std::string path;
        std::string out;
        std::string err;
        std::string content;  // "-": no file must exist; "skip": a device, not read back
    };
    const Case kCases[] = {
        {"no points: header only", (dir / "empty.csv").string(),
         "Exported spiral to: " + (dir / "empty.csv").string() + "\n", "", kCsvHeader},
        // Opening succeeds, writing fails: no confirmation over a truncated file.
        {"full device", "/dev/full", "", "Error: Failed to write output file: /dev/full\n", "skip"},
        {"missing directory", (dir / "no" / "such.csv").string(), "",
         "Error: Cannot create output file: " + (dir / "no" / "such.csv").string() + "\n", "-"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        export_csv(&empty, c.path.c_str());
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
        if (c.content == "skip") {
            continue;
        }
        if (c.content == "-") {
            // The missing folder must not be created on the way, and no partial file may appear.
            EXPECT_FALSE(std::filesystem::exists(c.path));
        } else {
            EXPECT_EQ(c.content, read_file(c.path));
        }
    }
    std::filesystem::remove_all(dir);
}

namespace {

// The file as one fprintf per line writes it.
std::string printf_lines(const SpiralState& state) {
    std::string out = SPIRAL_CSV_HEADER;
    for (size_t i = 0; i < state.count; ++i) {
        out += printf_pair(i, state.strand1[i], state.strand2[i]);
    }
    return out;
}

}  // namespace

// Strand 2's line reuses strand 1's text from z on when the fields agree bit for bit, and the
// index is counted in text: both must give what printf gives, whatever the points hold.
TEST(ExportCsv, MatchesPrintfLines) {
    const size_t kCount = 120000;  // indices up to six digits; many blocks
    std::vector<SpiralPoint> strand1(kCount);
    std::vector<SpiralPoint> strand2(kCount);
    // A fixed seed gives the same points on every run, so a reported byte offset can be
    // reproduced.
    SeededRandom random{77};
    auto next = [&random] { return random.next(); };
    auto uniform = [&random](double lo, double hi) { return random.uniform(lo, hi); };
    const char kLetters[] = "ATGCNRYWZ";
    for (size_t i = 0; i < kCount; ++i) {
        int32_t g = static_cast<int32_t>(next() % 8);
        // Braced initializers are evaluated from left to right, which keeps the order of the
        // random draws fixed. Phase grows with the index to nearly 288000, and amplitude spans
        // 1e-8 to 1e3, so widths and exponents vary.
        SpiralPoint p{uniform(-15.1, 15.1),
                      uniform(-15.1, 15.1),
                      uniform(0.0, 10.0),
                      static_cast<double>(i) * 2.399963229728653,
                      std::pow(10.0, uniform(-8.0, 3.0)),
                      g,
                      kLetters[next() % 9]};
        if ((next() & 1) != 0) {
            p.amplitude = -p.amplitude;
        }
        strand1[i] = p;
        // From z on, q starts as an exact copy of p; only x and y are drawn again. That is the
        // case where the text can be reused.
        SpiralPoint q = p;
        q.x = uniform(-15.1, 15.1);
        q.y = uniform(-15.1, 15.1);
        // One pair in eight differs after y: in one field, or only in the sign of a zero.
        switch (next() % 64) {
            case 0:
                q.z = -q.z;
                break;
            case 1:
                // The neighbouring double usually prints the same six decimals, so differing bits
                // need not mean differing text.
                q.phase = std::nextafter(q.phase, 0.0);
                break;
            case 2:
                // NaN compares unequal even to itself, and its text differs from the number in
                // strand 1.
                q.amplitude = std::numeric_limits<double>::quiet_NaN();
                break;
            case 3:
                // The remainder keeps the value within 0 to 7: 7 becomes 0.
                q.geometry = (q.geometry + 1) % 8;
                break;
            case 4:
                q.base = 'Q';
                break;
            case 5:
                // Strand 1 was stored before the switch, so it is changed in place. The two zeros
                // are equal under ==, yet print as 0.000000 and -0.000000; a comparison by value
                // would wrongly reuse the text.
                strand1[i].z = 0.0;
                q.z = -0.0;
                break;
            case 6:
                strand1[i].amplitude = 0.0;
                q.amplitude = -0.0;
                break;
            case 7:
                q.z = 1e-7;
                break;
            default:
                break;
        }
        strand2[i] = q;
    }
    SpiralState state{strand1.data(), strand2.data(), kCount, kCount};
    std::filesystem::path dir = scratch_folder();
    std::filesystem::path path = dir / "out.csv";
    testing::internal::CaptureStdout();
    export_csv(&state, path.c_str());
    testing::internal::GetCapturedStdout();
    std::string expected = printf_lines(state);
    std::string actual = read_file(path);
    // The sizes must agree first, because std::mismatch below reads actual for the full length of
    // expected.
    ASSERT_EQ(expected.size(), actual.size());
    // EXPECT_TRUE with an offset, since EXPECT_EQ would print two texts of many megabytes on a
    // mismatch.
    EXPECT_TRUE(expected == actual) << "first difference at byte "
                                    << std::mismatch(expected.begin(), expected.end(), actual.begin()).first -
                                           expected.begin();
    std::filesystem::remove_all(dir);
}

TEST(ExportCsv, FailedWriteOfManyBlocksIsReported) {
    // 100000 lines of more than 50 bytes come to over 5 MB, so the write error can arise long
    // before the last line and must still be reported, once and without a confirmation.
    std::vector<SpiralPoint> points(50000, SpiralPoint{1.0, 2.0, 3.0, 4.0, 5.0, 1, 'T'});
    SpiralState state{points.data(), points.data(), points.size(), points.size()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    export_csv(&state, "/dev/full");
    EXPECT_EQ("Error: Failed to write output file: /dev/full\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}
