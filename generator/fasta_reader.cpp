#include "fasta_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kInitialCapacity = 1048576;               // 2^20 bytes, doubled as needed
constexpr size_t kLineBufferSize = 4096;                   // one read returns at most 4095 characters
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";          // UTF-8, as some editors write it
constexpr char kStandardInputName[] = "(standard input)";  // "-" in the error lines

struct CompressionMagic {
    const char* format;
    const char* bytes;
    size_t length;
};

// Leading bytes of the compressed formats a genome is commonly shipped in.
constexpr CompressionMagic kCompressionMagics[] = {
    {"gzip", "\x1F\x8B", 2},
    {"bzip2", "BZh", 3},
    {"xz",
     "\xFD"
     "7zXZ\0",
     6},
    {"zstd", "\x28\xB5\x2F\xFD", 4},
};

// Length of the header text after ">" in one chunk, without its line end (and a CR before it).
size_t header_text_length(const char* text) {
    size_t m = strcspn(text, "\n");
    if (m > 0 && text[m - 1] == '\r') {
        --m;
    }
    return m;
}

// Appends the letters of one chunk, folded to upper case; everything else is dropped.
void append_letters(Genome* genome, const char* line, size_t n) {
    char* out = genome->sequence;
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

// The next chunk as one fgets call into the buffer would give it: the rest of the line through
// its line end, or its next 4095 characters, followed by a NUL. Returns the characters read,
// NUL bytes of the file included, so that a chunk's end is known even when it holds one; 0 at
// the end of the file or on a read error.
size_t read_chunk(FILE* file, char* buffer) {
    size_t n = 0;
    int c;
    while (n < kLineBufferSize - 1 && (c = getc_unlocked(file)) != EOF) {
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[n] = '\0';
    return n;
}

// The name of the compressed format the file's first bytes announce, or null.
const char* compression_format(const char* first, size_t size) {
    for (const CompressionMagic& magic : kCompressionMagics) {
        if (size >= magic.length && memcmp(first, magic.bytes, magic.length) == 0) {
            return magic.format;
        }
    }
    return nullptr;
}

// Fills genome, a new record, from the open file: true, or false after an error line with
// whatever was allocated left in the record for the caller to release.
bool read_genome(FILE* file, const char* path, Genome* genome) {
    size_t capacity = kInitialCapacity;
    genome->sequence = static_cast<char*>(malloc(capacity));
    genome->length = 0;
    genome->name = nullptr;
    if (genome->sequence == nullptr) {
        fprintf(stderr, "Error: Memory allocation failed\n");
        return false;
    }

    bool in_sequence = false;
    bool first_chunk = true;
    bool at_line_start = true;    // the next chunk begins a line
    bool in_header_line = false;  // the chunks of a header line, up to its line end
    char buffer[kLineBufferSize];
    size_t got;
    while ((got = read_chunk(file, buffer)) > 0) {
        const char* line = buffer;
        bool line_ends = buffer[got - 1] == '\n';
        if (first_chunk) {
            const char* format = compression_format(buffer, got);
            if (format != nullptr) {
                fprintf(stderr, "Error: FASTA file is compressed (%s), decompress it first: %s\n", format,
                        path);
                return false;
            }
            // A byte-order mark before the first header would hide it and empty the genome.
            if (got >= 3 && memcmp(line, kByteOrderMark, 3) == 0) {
                line += 3;
            }
        }
        first_chunk = false;
        bool starts_line = at_line_start;
        at_line_start = line_ends;
        if (starts_line && line[0] == '>') {
            if (genome->name == nullptr) {
                genome->name = copy_bounded(line + 1, header_text_length(line + 1));
            }
            in_sequence = true;
            in_header_line = !line_ends;
            continue;
        }
        if (in_header_line) {
            in_header_line = !line_ends;  // the rest of an over-long header line is no sequence
            continue;
        }
        if (!in_sequence) {
            continue;  // text before the first header line
        }
        size_t n = strlen(line);
        // Grow on the raw line length so the whole line and the NUL always fit.
        while (genome->length + n >= capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(realloc(genome->sequence, capacity));
            if (grown == nullptr) {
                fprintf(stderr, "Error: Memory allocation failed\n");
                return false;
            }
            genome->sequence = grown;
        }
        append_letters(genome, line, n);
    }

    // A read error must not pass for the end of a shorter genome.
    if (ferror(file) != 0) {
        fprintf(stderr, "Error: Cannot read FASTA file: %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

char* copy_bounded(const char* text, size_t max_length) {
    size_t n = strlen(text);
    if (n > max_length) {
        n = max_length;
    }
    char* copy = static_cast<char*>(malloc(n + 1));
    if (copy != nullptr) {
        memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

Genome* load_genome(const char* path) {
    // "-" is standard input, read once like a file (and closed with it); only its name changes.
    FILE* file = strcmp(path, "-") == 0 ? stdin : fopen(path, "r");
    if (file == stdin) {
        path = kStandardInputName;
    }
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot open FASTA file: %s\n", path);
        return nullptr;
    }

    Genome* genome = static_cast<Genome*>(malloc(sizeof(Genome)));
    bool loaded = false;
    if (genome != nullptr) {
        loaded = read_genome(file, path, genome);
    }
    fclose(file);
    if (!loaded) {
        free_genome(genome);
        return nullptr;
    }
    genome->sequence[genome->length] = '\0';

    printf("Loaded genome: %s\n", genome->name != nullptr ? genome->name : "Unknown");
    printf("Length: %zu bases\n", genome->length);
    return genome;
}

void free_genome(Genome* genome) {
    if (genome != nullptr) {
        free(genome->sequence);
        free(genome->name);
        free(genome);
    }
}
