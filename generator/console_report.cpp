#include "console_report.h"

#include <cstdio>

#include "console_text.h"
#include "geometry.h"

namespace {

constexpr size_t kExampleRows = 8;

// 75 columns: the sides and 73 spaces.
constexpr const char kEmptyBoxLine[] =
    "║                                                                         ║\n";

}  // namespace

void print_banner() {
    printf("\n");
    printf("%s", kDoubleRule);
    printf("%s", kEmptyBoxLine);
    // These two lines and the integration line are one or two columns short of the rule. They stay
    // so: the report's text is fixed byte for byte.
    printf("║         FASTA DNA QUENDRAL MOSSIVAR V1                                 ║\n");
    printf("║         Genome-Driven φ-Spiral Evolution                               ║\n");
    printf("%s", kEmptyBoxLine);
    printf("║  Integration: Ovex + Zandrel + Corvish + 8 Geometries                 ║\n");
    printf("%s", kEmptyBoxLine);
    printf("%s", kDoubleRule);
    printf("\n");
}

void print_examples(const SpiralState* state) {
    printf("%s", kDoubleRule);
    printf("D_n OPERATOR EXAMPLES (First 8 points)\n");
    printf("%s\n", kDoubleRule);
    printf("%-5s %-8s %-15s %-15s %-15s\n", "Index", "Base", "Geometry", "Amplitude", "Phase");
    printf("%s", kThinRule);
    for (size_t i = 0; i < kExampleRows && i < state->count; ++i) {
        const SpiralPoint& p = state->strand1[i];
        printf("%-5zu %-8c %-15s %-15.6e %-15.6f\n", i, p.base, kGeometries[p.geometry].name, p.amplitude,
               p.phase);
    }
}

void print_closing_box() {
    printf("%s", kDoubleRule);
    printf("║                    PROCESSING COMPLETE                                  ║\n");
    printf("%s\n", kDoubleRule);
}
