// The timing mask: lines of the right shape lose their number, any other text stays as it is.
#include "timing_mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* report;
    const char* masked;
};

TEST(TimingMask, MasksOnlyLinesOfTheRightShape) {
    const MaskCase cases[] = {
        {"Generation complete: 0.123 seconds\n", "Generation complete: <T> seconds\n"},
        {"Generation complete: 12345.678 seconds\n", "Generation complete: <T> seconds\n"},
        {"Processing rate: 4600000 points/sec\n", "Processing rate: <R> points/sec\n"},
        {"Processing rate: inf points/sec\n", "Processing rate: <R> points/sec\n"},
        {"Processing rate: nan points/sec\n", "Processing rate: <R> points/sec\n"},
        {"Processing rate: -nan points/sec\n", "Processing rate: <R> points/sec\n"},
        // Both lines inside a report, the rest untouched.
        {"a\nGeneration complete: 1.000 seconds\nProcessing rate: 7 points/sec\nb\n",
         "a\nGeneration complete: <T> seconds\nProcessing rate: <R> points/sec\nb\n"},
        // Every occurrence, as a report printed twice would have.
        {"Processing rate: 1 points/sec\nProcessing rate: 2 points/sec\n",
         "Processing rate: <R> points/sec\nProcessing rate: <R> points/sec\n"},
        // Wrong shapes are left for the golden comparison to catch.
        {"Generation complete: 0.12 seconds\n", "Generation complete: 0.12 seconds\n"},
        {"Generation complete: 0.1234 seconds\n", "Generation complete: 0.1234 seconds\n"},
        {"Generation complete: .123 seconds\n", "Generation complete: .123 seconds\n"},
        {"Generation complete: 1.234 seconds", "Generation complete: 1.234 seconds"},
        {"Generation complete: 1.234 second\n", "Generation complete: 1.234 second\n"},
        {"Processing rate: -5 points/sec\n", "Processing rate: -5 points/sec\n"},
        {"Processing rate: 1.5 points/sec\n", "Processing rate: 1.5 points/sec\n"},
        {"Processing rate:  5 points/sec\n", "Processing rate:  5 points/sec\n"},
        {"Processing rate: points/sec\n", "Processing rate: points/sec\n"},
        // A malformed line does not hide a good one after it.
        {"Processing rate: x points/sec\nProcessing rate: 3 points/sec\n",
         "Processing rate: x points/sec\nProcessing rate: <R> points/sec\n"},
        {"", ""},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(mask_timing(c.report), c.masked) << c.report;
    }
}

}  // namespace
