#include "fasta_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kInitialCapacity = 1048576;  // 2^20 bytes, doubled as needed
constexpr int kLineBufferSize = 4096;         // one read returns at most 4095 characters
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";  // UTF-8, as some editors write it
constexpr char kStandardInputName[] = "(standard input)";  // "-" in the error lines

void free_genome_blocks(Genome *genome) {
    free(genome->sequence);
    free(genome->name);
    free(genome);
}

// Length of the header text after ">" in one chunk, without its line end (and a CR before it).
size_t header_text_length(const char *text) {
    size_t m = strcspn(text, "\n");
    if (m > 0 && text[m - 1] == '\r') {
        --m;
    }
    return m;
}

// Appends the letters of one chunk, folded to upper case; everything else is dropped.
void append_letters(Genome *genome, const char *line, size_t n) {
    char *out = genome->sequence;
    size_t length = genome->length;
    for (size_t k = 0; k < n; ++k) {
        char c = line[k];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
        if (c >= 'A' && c <= 'Z') {
            out[length++] = c;
        }
    }
    genome->length = length;
}

}  // namespace

char *copy_bounded(const char *text, size_t max_length) {
    size_t n = strlen(text);
    if (n > max_length) {
        n = max_length;
    }
    char *copy = static_cast<char *>(malloc(n + 1));
    if (copy != nullptr) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

Genome *load_genome(const char *path) {
    // "-" is standard input, read once like a file (and closed with it); only its name changes.
    FILE *file = strcmp(path, "-") == 0 ? stdin : fopen(path, "r");
    if (file == stdin) {
        path = kStandardInputName;
    }
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot open FASTA file: %s\n", path);
        return nullptr;
    }

    Genome *genome = static_cast<Genome *>(malloc(sizeof(Genome)));
    if (genome == nullptr) {
        fclose(file);
        return nullptr;
    }
    size_t capacity = kInitialCapacity;
    genome->sequence = static_cast<char *>(malloc(capacity));
    genome->length = 0;
    genome->name = nullptr;
    if (genome->sequence == nullptr) {
        fprintf(stderr, "Error: Memory allocation failed\n");
        free_genome_blocks(genome);
        fclose(file);
        return nullptr;
    }

    bool in_sequence = false;
    bool first_chunk = true;
    char buffer[kLineBufferSize];
    while (fgets(buffer, sizeof buffer, file) != nullptr) {
        const char *line = buffer;
        // A byte-order mark before the first header would hide it and empty the genome.
        if (first_chunk && strncmp(line, kByteOrderMark, 3) == 0) {
            line += 3;
        }
        first_chunk = false;
        if (line[0] == '>') {
            if (genome->name == nullptr) {
                genome->name = copy_bounded(line + 1, header_text_length(line + 1));
            }
            in_sequence = true;
            continue;
        }
        if (!in_sequence) {
            continue;  // text before the first header line
        }
        size_t n = strlen(line);
        // Grow on the raw line length so the whole line and the NUL always fit.
        while (genome->length + n >= capacity) {
            capacity *= 2;
            char *grown = static_cast<char *>(realloc(genome->sequence, capacity));
            if (grown == nullptr) {
                fprintf(stderr, "Error: Memory allocation failed\n");
                free_genome_blocks(genome);
                fclose(file);
                return nullptr;
            }
            genome->sequence = grown;
        }
        append_letters(genome, line, n);
    }

    // A read error must not pass for the end of a shorter genome.
    bool read_failed = ferror(file) != 0;
    fclose(file);
    if (read_failed) {
        fprintf(stderr, "Error: Cannot read FASTA file: %s\n", path);
        free_genome_blocks(genome);
        return nullptr;
    }
    genome->sequence[genome->length] = '\0';

    printf("Loaded genome: %s\n", genome->name != nullptr ? genome->name : "Unknown");
    printf("Length: %zu bases\n", genome->length);
    return genome;
}

void free_genome(Genome *genome) {
    if (genome != nullptr) {
        free_genome_blocks(genome);
    }
}
