// The CSV lines of an index as one fprintf per line writes them: what the fast writers must match.
#pragma once

#include <cstdio>
#include <string>

#include "geometry.h"
#include "spiral_csv_format.h"
#include "spiral_state.h"

// Both lines of index i; both name the geometry of the strand-1 point.
inline std::string printf_pair(size_t index, const SpiralPoint& first, const SpiralPoint& second) {
    const char* name = kGeometries[first.geometry].name;
    std::string out;
    char line[4096];
    const SpiralPoint* points[2] = {&first, &second};
    for (int s = 0; s < 2; ++s) {
        const SpiralPoint& p = *points[s];
        int n = snprintf(line, sizeof line, SPIRAL_CSV_LINE, SPIRAL_CSV_VALUES(s + 1, index, p, name));
        out.append(line, static_cast<size_t>(n));
    }
    return out;
}
