// helixgen's two timing lines vary from run to run; only their shape is fixed.
#ifndef HELIX_TIMING_MASK_H
#define HELIX_TIMING_MASK_H

#include <string>

// A timing line of the right shape has its number replaced by <T> or <R>; a line of any other
// shape stays as it is, so that it fails a comparison with a golden report.
std::string mask_timing(const std::string& report);

#endif  // HELIX_TIMING_MASK_H
