/*
 * Holds the constant parameters of each geometry and maps a base letter to a row position in that
 * table, so the row order and the switch's results must change together.
 */
#include "geometry.h"

const GeometryInfo kGeometries[kGeometryCount] = {
    //  dim  note  color           name           omega       elems  radius exp
    {1, "C", "red", "Point", 0.015269, 1, 0.064681},
    {2, "D", "green", "Line", 0.008262, 2, 0.02163},
    {3, "E", "violet", "Triangle", 0.110649, 3, 0.179034},
    {4, "F", "mediumpurple", "Tetrahedron", -0.083485, 4, -0.083485},
    {5, "G", "blue", "Pentachoron", 0.025847, 5, 0.015974},
    {6, "A", "indigo", "Hexacross", -0.045123, 12, -0.017235},
    {7, "B", "purple", "Heptacube", 0.067891, 14, 0.016027},
    {8, "C", "white", "Octacube", 0.012345, 16, 0.001801},
};

int32_t geometry_for_base(char base) {
    switch (base) {
        case 'A':
            return 0;
        case 'T':
            return 1;
        case 'G':
            return 2;
        case 'C':
            return 3;
        case 'N':
            return 4;
        case 'R':
            return 5;
        case 'Y':
            return 6;
        case 'W':
            return 7;
        // Matching is case-sensitive: 't' would land here and give 0 where 'T' gives 1, which is
        // why load_genome's folding to upper case matters.
        default:
            return 0;
    }
}
