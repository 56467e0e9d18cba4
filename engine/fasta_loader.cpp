// FASTA loading: every letter after the first header line, folded to upper case, into one
// fixed 16 MiB buffer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_state.h"

namespace {

constexpr int kLineBufferBytes = 4096;  // one read returns at most 4095 characters and a NUL
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";  // UTF-8, as some editors write it

// The text after '>' without its line end; a CR before the line end is dropped as well.
char* copy_header_text(const char* chunk, bool at_line_end) {
    const char* text = chunk + 1;
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        n--;
        at_line_end = true;
    }
    if (at_line_end && n > 0 && text[n - 1] == '\r') n--;
    char* header = static_cast<char*>(malloc(n + 1));
    if (header == nullptr) return nullptr;
    memcpy(header, text, n);
    header[n] = '\0';
    return header;
}

void append_bases(const char* chunk, LoadedGenome* genome) {
    for (const char* p = chunk; *p != '\0' && *p != '\n'; p++) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') continue;
        if (genome->length < kMaxBases) genome->sequence[genome->length++] = c;
    }
}

}  // namespace

int32_t load_fasta(const char* fasta_path, LoadedGenome* genome) {
    *genome = LoadedGenome{};
    FILE* file = fopen(fasta_path, "r");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot open %s\n", fasta_path);
        return -1;
    }
    genome->sequence = static_cast<char*>(malloc(kSequenceBufferBytes));
    if (genome->sequence == nullptr) {
        fclose(file);
        return -1;
    }

    char line[kLineBufferBytes];
    bool in_sequence = false;
    bool first_chunk = true;
    while (fgets(line, sizeof line, file) != nullptr) {
        char* chunk = line;
        // A byte-order mark before the first header would hide it and leave no base.
        if (first_chunk && strncmp(chunk, kByteOrderMark, 3) == 0) chunk += 3;
        first_chunk = false;
        if (chunk[0] == '>') {
            // A failed copy leaves the header empty for the next header line to fill.
            if (genome->header == nullptr) genome->header = copy_header_text(chunk, feof(file) != 0);
            in_sequence = true;
        } else if (in_sequence) {
            append_bases(chunk, genome);
        }
    }
    bool read_failed = ferror(file) != 0;
    fclose(file);
    if (read_failed) {
        fprintf(stderr, "Error: Cannot read %s\n", fasta_path);
        free_loaded_genome(genome);
        return -1;
    }
    genome->sequence[genome->length] = '\0';
    return 0;
}

void free_loaded_genome(LoadedGenome* genome) {
    free(genome->sequence);
    free(genome->header);
    *genome = LoadedGenome{};
}
