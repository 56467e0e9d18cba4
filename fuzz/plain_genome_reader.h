// helixgen's reading rules written the plain way, one fgets call into a 4096-byte line buffer at
// a time: what load_genome must make of a file that is not compressed.
#ifndef HELIX_PLAIN_GENOME_READER_H
#define HELIX_PLAIN_GENOME_READER_H

#include <stdio.h>
#include <string.h>

#include <string>

struct PlainGenome {
    bool opened;
    std::string sequence;
    bool named;        // a header line was read
    std::string name;  // the first header line's text
};

inline PlainGenome plain_read_genome(const char* path) {
    PlainGenome genome{};
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        return genome;
    }
    genome.opened = true;
    genome.sequence.reserve(1 << 14);
    char line[4096];
    bool first_chunk = true;
    bool at_line_start = true;
    bool in_header_line = false;
    bool in_sequence = false;
    for (;;) {
        // Filled with a byte other than NUL first, so the last NUL is the one fgets stored: the
        // chunk's length then counts the file's own NULs too.
        memset(line, 1, sizeof line);
        if (fgets(line, sizeof line, file) == nullptr) {
            break;
        }
        size_t got = static_cast<size_t>(static_cast<const char*>(memrchr(line, '\0', sizeof line)) - line);
        bool line_ends = got > 0 && line[got - 1] == '\n';
        const char* chunk = line;
        if (first_chunk && got >= 3 && memcmp(chunk, "\xEF\xBB\xBF", 3) == 0) {
            chunk += 3;  // a UTF-8 byte-order mark at the start of the file
        }
        first_chunk = false;
        bool starts_line = at_line_start;
        at_line_start = line_ends;
        if (starts_line && chunk[0] == '>') {
            if (!genome.named) {
                // The chunk's text after '>', up to its line end or a NUL; a CR that ends it is
                // dropped wherever it stands (helixgen's rule, so a CR LF line end is a line end).
                std::string text(chunk + 1, strcspn(chunk + 1, "\n"));
                if (!text.empty() && text.back() == '\r') {
                    text.pop_back();
                }
                genome.named = true;
                genome.name = text;
            }
            in_sequence = true;
            in_header_line = !line_ends;
        } else if (in_header_line) {
            in_header_line = !line_ends;  // the rest of an over-long header line
        } else if (in_sequence) {
            for (const char* p = chunk; *p != '\0'; ++p) {  // a NUL ends the chunk's text
                char c = *p;
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
                if (c >= 'A' && c <= 'Z') {
                    genome.sequence += c;
                }
            }
        }
    }
    fclose(file);
    return genome;
}

#endif  // HELIX_PLAIN_GENOME_READER_H
