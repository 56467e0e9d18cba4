// The two answers velkor_host gives instead of a run, printed without loading the library: its
// usage text and its version line.
#ifndef VELKOR_HOST_USAGE_H
#define VELKOR_HOST_USAGE_H

#include "program_info.h"

extern const ProgramInfo kVelkorHostInfo;

#endif  // VELKOR_HOST_USAGE_H
