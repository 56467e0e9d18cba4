/*
 * Summarises strand 1 in one pass and prints the result as a text block. The loop gathers the
 * magnitude sum, the bounds and a tally per geometry, and the table then turns those tallies into
 * shares of state->count. Strand 2 needs no pass of its own, since generation copies amplitude and
 * geometry to it from strand 1.
 */
#include "statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "console_text.h"
#include "geometry.h"

void print_statistics(const SpiralState* state) {
    int32_t counters[kGeometryCount] = {};
    double sum = 0.0;
    double smallest = 1e100;
    double largest = -1e100;

    printf("\n%s", kDoubleRule);
    printf("φ-SPIRAL STATISTICS\n");
    printf("%s\n", kDoubleRule);

    for (size_t i = 0; i < state->count; ++i) {
        const SpiralPoint& p = state->strand1[i];
        // The index is not checked here, so geometry must lie in 0 to kGeometryCount - 1.
        counters[p.geometry] += 1;
        double m = fabs(p.amplitude);
        sum += m;
        if (m < smallest) {
            smallest = m;
        }
        if (m > largest) {
            largest = m;  // strict comparisons: a NaN magnitude never becomes a bound
        }
    }

    printf("Total points: %zu (per strand)\n", state->count);
    printf("Amplitude range: %.6e to %.6e\n", smallest, largest);
    printf("Mean amplitude: %.6e\n\n", sum / static_cast<double>(state->count));
    printf("Geometry Distribution:\n");
    printf("%-15s %-8s %-10s %-12s %s\n", "Geometry", "Dim", "Count", "Percentage", "Note");
    printf("%s", kThinRule);
    for (int g = 0; g < kGeometryCount; ++g) {
        // A geometry without points gets no row; 3 points out of 8 show as 37.50.
        if (counters[g] > 0) {
            const GeometryInfo& row = kGeometries[g];
            double percentage = 100.0 * static_cast<double>(counters[g]) / static_cast<double>(state->count);
            printf("%-15s %-8d %-10d %-12.2f%% %s\n", row.name, row.dimension, counters[g], percentage,
                   row.note);
        }
    }
    printf("\n");
}
