// The four getters as velkor_host prints them, one "name: value" line each.
#ifndef VELKOR_HOST_GETTER_LINES_H
#define VELKOR_HOST_GETTER_LINES_H

#include <stddef.h>

#include "velkor_binding.h"

// Writes the four lines to text (at most size bytes with the NUL); the length written.
size_t format_getter_lines(const VelkorApi* api, char* text, size_t size);

#endif  // VELKOR_HOST_GETTER_LINES_H
