#include "csv_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define HELIX_CSV_WRITE_FD 1
#endif

#include "csv_line_pair.h"
#include "geometry.h"
#include "number_format.h"
#include "output_file.h"

namespace {

// Lines are assembled here and written in large blocks: the file is streamed, never held whole.
// A quarter of a MiB stays in the second-level cache while the kernel copies it out. Every write
// but the last is one whole block at a multiple of its size in the file, which the page cache
// takes faster than blocks of odd sizes at odd offsets; the lines that run past it wait in the
// room behind it for the next block.
constexpr size_t kBlockSize = 1 << 18;
constexpr size_t kMaxLine = kCsvPairRoom / 2;
static_assert(2 * kMaxLine >= kLinePairRoom, "a quick pair fits where two plain lines do");

char block[kBlockSize + 2 * kMaxLine];

// Short names are copied as a fixed 16 bytes and the end moved by their length: no call per copy.
constexpr size_t kNameRoom = 16;

struct NameText {
    char padded[kNameRoom];
    const char* text;
    size_t length;
};

// The index column of both lines, counted up in decimal text instead of formatted anew.
struct IndexText {
    char digits[24];
    size_t length;
};

void advance_index(IndexText* index) {
    size_t k = index->length;
    while (k > 0 && index->digits[k - 1] == '9') {
        index->digits[--k] = '0';
    }
    if (k > 0) {
        ++index->digits[k - 1];
        return;
    }
    memmove(index->digits + 1, index->digits, index->length);  // 9...9 became 0...0
    index->digits[0] = '1';
    ++index->length;
}

// The columns from z on, as SPIRAL_CSV_LINE has them.
char* write_tail(char* out, const SpiralPoint& p, const NameText& name) {
    *out++ = ',';
    out = format_fixed6(out, p.z);
    *out++ = ',';
    out = format_fixed6(out, p.phase);
    *out++ = ',';
    out = format_sci6(out, p.amplitude);
    *out++ = ',';
    out = format_i32(out, p.geometry);
    *out++ = ',';
    *out++ = p.base;
    *out++ = ',';
    if (name.length < kNameRoom) {
        memcpy(out, name.padded, kNameRoom);
    } else {
        memcpy(out, name.text, name.length);
    }
    out += name.length;
    *out++ = '\n';
    return out;
}

// The columns up to y, as SPIRAL_CSV_LINE has them, with S the strand digit.
char* write_head(char* out, char strand, const IndexText& index, const SpiralPoint& p) {
    *out++ = strand;
    *out++ = ',';
    memcpy(out, index.digits, sizeof index.digits);
    out += index.length;
    *out++ = ',';
    out = format_fixed6(out, p.x);
    *out++ = ',';
    return format_fixed6(out, p.y);
}

// Hands one block to the file; false once any part of it could not be written.
bool write_block(FILE* file, const char* data, size_t size) {
#if defined(HELIX_CSV_WRITE_FD)
    // Straight to the descriptor: nothing goes through the stream's buffer, so no copy is made.
    int fd = fileno(file);
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
#else
    return fwrite(data, 1, size, file) == size;
#endif
}

// What the lines of consecutive indices share: the geometry names and the index column's text.
struct RowText {
    NameText names[kGeometryCount];
    IndexText index;
};

void start_rows(RowText* text, size_t first_index) {
    for (int g = 0; g < kGeometryCount; ++g) {
        NameText& name = text->names[g];
        memset(name.padded, 0, sizeof name.padded);
        name.text = kGeometries[g].name;
        name.length = strlen(kGeometries[g].name);
        if (name.length < kNameRoom) {
            memcpy(name.padded, name.text, name.length);
        }
    }
    memset(text->index.digits, 0, sizeof text->index.digits);
    text->index.length =
        static_cast<size_t>(format_u64(text->index.digits, first_index) - text->index.digits);
}

// Both lines of the next index at out, which has kCsvPairRoom bytes of room; returns their end.
inline char* write_pair(char* out, RowText* text, const SpiralPoint& first, const SpiralPoint& second) {
    IndexText& index = text->index;
    // Both lines name the geometry of the strand-1 point.
    const NameText& name = text->names[first.geometry];
    char* quick = write_line_pair(out, LinePairText{index.digits, index.length, name.padded, name.length},
                                  first, second);
    if (quick != nullptr) {
        advance_index(&index);
        return quick;
    }
    out = write_head(out, '1', index, first);
    char* tail = out;
    out = write_tail(out, first, name);
    size_t tail_length = static_cast<size_t>(out - tail);
    out = write_head(out, '2', index, second);
    if (same_tail(first, second)) {
        // In fixed 32-byte steps; the bytes copied past the tail are overwritten later.
        for (size_t k = 0; k < tail_length; k += 32) {
            memmove(out + k, tail + k, 32);
        }
        out += tail_length;
    } else {
        out = write_tail(out, second, name);
    }
    advance_index(&index);
    return out;
}

// The header and every line pair; false when a write failed.
bool write_rows(FILE* file, const SpiralState* state) {
    RowText text;
    start_rows(&text, 0);

    char* out = block;
    memcpy(out, kCsvHeader, sizeof kCsvHeader - 1);
    out += sizeof kCsvHeader - 1;
    for (size_t i = 0; i < state->count; ++i) {
        if (out >= block + kBlockSize) {
            if (!write_block(file, block, kBlockSize)) {
                return false;
            }
            size_t over = static_cast<size_t>(out - (block + kBlockSize));
            memcpy(block, block + kBlockSize, over);
            out = block + over;
        }
        out = write_pair(out, &text, state->strand1[i], state->strand2[i]);
    }
    return write_block(file, block, static_cast<size_t>(out - block));
}

}  // namespace

char* write_csv_rows(char* out, const SpiralPoint* strand1, const SpiralPoint* strand2, size_t count,
                     size_t first_index) {
    RowText text;
    start_rows(&text, first_index);
    for (size_t k = 0; k < count; ++k) {
        out = write_pair(out, &text, strand1[k], strand2[k]);
    }
    return out;
}

void export_csv(const SpiralState* state, const char* path) {
    OutputFile output;
    if (open_output_file(path, &output) != 0) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    // A full disk must not pass for a complete file, nor cost the earlier one.
    bool written = write_rows(output.file, state);
    if (!written) {
        discard_output_file(&output);
    }
    if (!written || commit_output_file(&output) != 0) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
