#include "timing_mask.h"

#include <regex>

std::string mask_timing(const std::string& report) {
    static const std::regex kElapsed("Generation complete: [0-9]+\\.[0-9]{3} seconds\n");
    static const std::regex kRate("Processing rate: (-?nan|inf|[0-9]+) points/sec\n");
    std::string masked = std::regex_replace(report, kElapsed, "Generation complete: <T> seconds\n");
    return std::regex_replace(masked, kRate, "Processing rate: <R> points/sec\n");
}
