// The two answers helixgen gives instead of a run: its usage text and its version line.
#pragma once

#include "program_info.h"

extern const ProgramInfo kHelixgenInfo;
