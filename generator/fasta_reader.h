// FASTA reader: the whole file as one upper-case letter sequence plus the first header's text.
#pragma once

#include <cstddef>

struct Genome {
    char* sequence;  // owned; upper-case letters, NUL at index length
    size_t length;   // bases in sequence, the NUL not counted
    char* name;      // owned; first header line without ">" and line end, or null
};

// Reads path ("-": standard input) into a new Genome and prints its two report lines; null on
// failure (error printed).
Genome* load_genome(const char* path);

// Releases the sequence, the name and the record; null is ignored.
void free_genome(Genome* genome);

// New NUL-terminated copy of at most max_length leading characters of text; null without memory.
char* copy_bounded(const char* text, size_t max_length);
