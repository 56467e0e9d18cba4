// The eight geometries and the classification of a base letter into one of them.
#pragma once

#include <cstdint>

// color and element_count are read by nothing: they are part of each geometry's row all the same,
// so keep them in the record and in the table.
struct GeometryInfo {
    int32_t dimension;       // 1 to 8, the index plus one
    const char* note;        // one-letter note name
    const char* color;       // colour name
    const char* name;        // geometry name
    double omega_offset;     // the D_n operator receives 1.0 + omega_offset
    int32_t element_count;   // 1 to 5, then twice the dimension
    double radius_exponent;  // exponent k applied to the radius
};

constexpr int kGeometryCount = 8;
extern const GeometryInfo kGeometries[kGeometryCount];

// Geometry index 0 to 7 for one base byte: A T G C N R Y W give 0 to 7, every other byte 0.
int32_t geometry_for_base(char base);
