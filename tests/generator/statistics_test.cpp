/*
 * Runs print_statistics on small hand-built states and compares everything it prints with one
 * expected text, byte for byte. That text is joined from a fixed head, the case's own summary, a
 * fixed table head, the case's rows and a closing newline, so a change in spacing or row order
 * fails too.
 */
#include "statistics.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const char kHead[] =
    "\n═══════════════════════════════════════════════════════════════════════════\n"
    "φ-SPIRAL STATISTICS\n"
    "═══════════════════════════════════════════════════════════════════════════\n\n";
const char kTableHead[] =
    "Geometry Distribution:\n"
    "Geometry        Dim      Count      Percentage   Note\n"
    "───────────────────────────────────────────────────────────────────────────\n";

SpiralPoint point(double amplitude, int32_t geometry) {
    return SpiralPoint{0, 0, 0, 0, amplitude, geometry, 'A'};
}

}  // namespace

TEST(PrintStatistics, Blocks) {
    struct Case {
        const char* what;
        std::vector<SpiralPoint> points;
        std::string body;  // between the head and the geometry table
        std::string rows;
    };
    // The third case separates magnitudes from signed values: 1.0, 2.0, 1.5 and 0.5 average 1.25,
    // while the signed sum would give 0.25. Its points come as geometry 7, 3, 3, 7, yet the row
    // for 3 is printed first.
    const Case kCases[] = {
        {"no points",
         {},
         "Total points: 0 (per strand)\nAmplitude range: 1.000000e+100 to -1.000000e+100\n"
         "Mean amplitude: -nan\n\n",
         ""},
        {"one point",
         {point(-1.6056423563102, 0)},
         "Total points: 1 (per strand)\nAmplitude range: 1.605642e+00 to 1.605642e+00\n"
         "Mean amplitude: 1.605642e+00\n\n",
         "Point           1        1          100.00      % C\n"},
        {"magnitudes, shares, rows in table order",
         {point(1.0, 7), point(-2.0, 3), point(1.5, 3), point(0.5, 7)},
         "Total points: 4 (per strand)\nAmplitude range: 5.000000e-01 to 2.000000e+00\n"
         "Mean amplitude: 1.250000e+00\n\n",
         "Tetrahedron     4        2          50.00       % F\n"
         "Octacube        8        2          50.00       % C\n"},
        {"a quarter",
         {point(1, 0), point(1, 1), point(1, 1), point(1, 1)},
         "Total points: 4 (per strand)\nAmplitude range: 1.000000e+00 to 1.000000e+00\n"
         "Mean amplitude: 1.000000e+00\n\n",
         "Point           1        1          25.00       % C\n"
         "Line            2        3          75.00       % D\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The cases are const and the state takes writable pointers, hence the copy.
        std::vector<SpiralPoint> points = c.points;
        // A leak from strand 2 would be visible, as a maximum of 9.900000e+01 or a row for
        // geometry 5.
        std::vector<SpiralPoint> other(points.size(), point(99.0, 5));  // strand 2 never counts
        // The state only borrows the vectors' storage, so it must not go to free_spiral_state.
        SpiralState state{points.data(), other.data(), points.size(), points.size()};
        testing::internal::CaptureStdout();
        print_statistics(&state);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(kHead) + c.body + kTableHead + c.rows + "\n", out);
    }
}
