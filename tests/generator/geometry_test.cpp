#include "geometry.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(GeometryForBase, ClassifiesUpperCaseLettersOnly) {
    struct Case {
        char base;
        int32_t expected;
        const char* name;
    };
    static const Case kCases[] = {
        {'A', 0, "Point"},
        {'T', 1, "Line"},
        {'G', 2, "Triangle"},
        {'C', 3, "Tetrahedron"},
        {'N', 4, "Pentachoron"},
        {'R', 5, "Hexacross"},
        {'Y', 6, "Heptacube"},
        {'W', 7, "Octacube"},
        // Everything else is the first row, like A.
        {'a', 0, "Point"},
        {'t', 0, "Point"},
        {'g', 0, "Point"},
        {'c', 0, "Point"},
        {'S', 0, "Point"},
        {'K', 0, "Point"},
        {'-', 0, "Point"},
        {'*', 0, "Point"},
        {'\0', 0, "Point"},
        {static_cast<char>(0x80), 0, "Point"},
        {static_cast<char>(0xFF), 0, "Point"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.base)));
        int32_t g = geometry_for_base(c.base);
        EXPECT_EQ(c.expected, g);
        EXPECT_STREQ(c.name, kGeometries[g].name);
    }
}

// The table's coefficients are checked through the amplitudes they give (strands_test) and its
// names, dimensions and notes through the report and the CSV (helixgen_cli_test); what is left
// is the one rule on the coefficients' signs: only these two rows turn inward.
TEST(Geometries, OnlyTetrahedronAndHexacrossHaveNegativeCoefficients) {
    for (int g = 0; g < kGeometryCount; ++g) {
        SCOPED_TRACE(kGeometries[g].name);
        bool negative = g == geometry_for_base('C') || g == geometry_for_base('R');
        EXPECT_EQ(negative, kGeometries[g].omega_offset < 0.0);
        EXPECT_EQ(negative, kGeometries[g].radius_exponent < 0.0);
    }
    EXPECT_EQ(kGeometries[3].omega_offset, kGeometries[3].radius_exponent);
}
