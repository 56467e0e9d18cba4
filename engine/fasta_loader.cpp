// FASTA loading: every letter after the first header line, folded to upper case, into one
// fixed 16 MiB buffer.
//
// The file is read in large blocks, but it is cut into the same pieces that reading it with
// fgets into a 4096-byte line buffer would give: a whole line, or the next 4095 characters of a
// longer one. A header is a whole line: a piece is a header piece only when its '>' begins a
// line, and the later pieces of an over-long header line are dropped. A later piece of a long
// sequence line is sequence whatever its first character, and a NUL ends the letters of its
// piece. Reading stops once the buffer is full: nothing after that can change the genome.
//
// Most of a genome is runs of sequence lines holding neither NUL nor '>'. There the pieces
// change nothing but where the next piece begins, so the vector paths take such runs a vector
// at a time, keeping only the column, and leave every other stretch to the piece rules.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include "engine_state.h"
#include "genome_counts.h"
#include "kernels.h"

namespace {

constexpr size_t kReadBlockBytes = 32768;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";  // UTF-8, as some editors write it

enum PieceKind { kIgnored, kSequence, kHeader, kHeaderRest };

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

// Where the reading stands: the piece under way and what it has gathered so far.
struct LoadCursor {
    size_t column;  // characters of the current piece seen; 0 at the start of a piece
    PieceKind kind;
    bool letters_ended;  // a NUL ended the letters of this sequence piece
    bool line_ended;     // the last piece ended with its line end
    bool in_sequence;
    size_t header_chars;
    char header_piece[kPieceChars + 1];  // the header piece as fgets would hold it
};

// The text after '>' without its line end; a CR before the line end is dropped as well.
char* copy_header_text(const char* chunk, bool at_line_end) {
    const char* text = chunk + 1;
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        n--;
        at_line_end = true;
    }
    if (at_line_end && n > 0 && text[n - 1] == '\r') {
        n--;
    }
    char* header = static_cast<char*>(malloc(n + 1));
    if (header == nullptr) {
        return nullptr;
    }
    memcpy(header, text, n);
    header[n] = '\0';
    return header;
}

// Whether the next characters, should they hold neither NUL nor '>', belong to sequence pieces
// that keep all their letters.
bool run_may_start(const LoadCursor* cursor) {
    if (!cursor->in_sequence) {
        return false;
    }
    if (cursor->column == 0) {
        return cursor->line_ended || cursor->kind == kSequence;
    }
    return cursor->kind == kSequence && !cursor->letters_ended;
}

// Takes the run at p with the vector instructions of level; returns where the piece rules go on.
const char* take_run_at(SimdLevel level, const char* p, const char* end, LoadCursor* cursor,
                        LoadedGenome* genome) {
    RunState run{genome->length, cursor->column, cursor->line_ended};
    const char* stop = take_run(level, p, end, &run, genome->sequence);
    if (stop == p) {
        return p;
    }
    // Every piece begun inside the run is a sequence piece with its letters still counting.
    genome->length = run.length;
    cursor->column = run.column;
    cursor->line_ended = run.line_ended;
    cursor->kind = kSequence;
    cursor->letters_ended = false;
    cursor->header_chars = 0;
    return stop;
}

void finish_piece(LoadCursor* cursor, LoadedGenome* genome, bool at_end_of_file, bool at_line_end) {
    cursor->line_ended = at_line_end;
    if (cursor->kind == kHeader) {
        cursor->header_piece[cursor->header_chars] = '\0';
        // A failed copy leaves the header empty for the next header line to fill.
        if (genome->header == nullptr) {
            genome->header = copy_header_text(cursor->header_piece, at_end_of_file);
        }
    }
    cursor->column = 0;
}

// A piece begins: where it stands in its line and its first character (NUL when the file ends
// there) decide what it is.
void start_piece(LoadCursor* cursor, char first) {
    bool continues_header = !cursor->line_ended && (cursor->kind == kHeader || cursor->kind == kHeaderRest);
    cursor->letters_ended = false;
    cursor->header_chars = 0;
    if (cursor->line_ended && first == '>') {  // a '>' that begins a line
        cursor->kind = kHeader;
        cursor->in_sequence = true;
    } else if (continues_header) {
        cursor->kind = kHeaderRest;
    } else {
        cursor->kind = cursor->in_sequence ? kSequence : kIgnored;
    }
}

// The 16 MiB sequence buffer. Where the system grants them, the huge pages inside it take the
// place of one fault for every 4 KiB page written; a buffer the allocator hands out again keeps
// its pages, so a second load finds them mapped. (aligned_alloc would not: glibc maps a block of
// this size anew for every call, and every load would fault and clear 16 MiB again.)
char* allocate_sequence_buffer() {
    char* buffer = static_cast<char*>(malloc(kSequenceBufferBytes));
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePageBytes = 2097152;
    if (buffer != nullptr) {
        uintptr_t first = reinterpret_cast<uintptr_t>(buffer);
        uintptr_t from = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        uintptr_t to = (first + kSequenceBufferBytes) & ~(kHugePageBytes - 1);
        // A refusal leaves ordinary pages.
        if (to > from) {
            madvise(reinterpret_cast<void*>(from), static_cast<size_t>(to - from), MADV_HUGEPAGE);
        }
    }
#endif
    return buffer;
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

// Feeds one block of the file through the piece rules; false once the buffer is full.
bool load_block(SimdLevel level, const char* block, size_t size, LoadCursor* cursor, LoadedGenome* genome) {
    const char* p = block;
    const char* block_end = block + size;
    while (p < block_end) {
        if (run_may_start(cursor)) {
            p = take_run_at(level, p, block_end, cursor, genome);
            if (genome->length == kMaxBases) {
                return false;
            }
            if (p == block_end) {
                break;
            }
        }
        if (cursor->column == 0) {
            start_piece(cursor, *p);
        }
        // The stretch of this piece inside the block: up to its line end or its last character.
        size_t room = kPieceChars - cursor->column;
        size_t available = static_cast<size_t>(block_end - p);
        size_t span = available < room ? available : room;
        const char* newline = static_cast<const char*>(memchr(p, '\n', span));
        const char* stretch_end = newline != nullptr ? newline + 1 : p + span;
        size_t stretch = static_cast<size_t>(stretch_end - p);

        if (cursor->kind == kSequence && !cursor->letters_ended) {
            cursor->letters_ended = !append_letters(level, p, stretch_end, genome->sequence, &genome->length);
            if (genome->length == kMaxBases) {
                return false;
            }
        } else if (cursor->kind == kHeader && genome->header == nullptr) {
            memcpy(cursor->header_piece + cursor->header_chars, p, stretch);
            cursor->header_chars += stretch;
        }
        cursor->column += stretch;
        p = stretch_end;
        if (newline != nullptr || cursor->column == kPieceChars) {
            finish_piece(cursor, genome, false, newline != nullptr);
        }
    }
    return true;
}

}  // namespace

int32_t load_fasta(SimdLevel level, const char* fasta_path, LoadedGenome* genome, GenomeCounts* counts) {
    *genome = LoadedGenome{};
    FILE* file = fopen(fasta_path, "r");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot open %s\n", fasta_path);
        return -1;
    }
    genome->sequence = allocate_sequence_buffer();
    if (genome->sequence == nullptr) {
        fclose(file);
        return -1;
    }

    LoadCursor cursor;
    cursor.column = 0;
    cursor.kind = kIgnored;
    cursor.letters_ended = false;
    cursor.line_ended = true;  // the file's first byte begins a line
    cursor.in_sequence = false;
    cursor.header_chars = 0;
    char block[kReadBlockBytes];
    size_t got = fread(block, 1, sizeof block, file);
    const char* format = compression_format(block, got);
    if (format != nullptr) {
        fprintf(stderr, "Error: %s is compressed (%s), decompress it first\n", fasta_path, format);
        fclose(file);
        free_loaded_genome(genome);
        return -1;
    }
    // A byte-order mark before the first header would hide it and leave no base. The first piece
    // then begins after the mark, which still counts towards its 4095 characters.
    size_t mark = got >= 3 && memcmp(block, kByteOrderMark, 3) == 0 ? 3 : 0;
    if (mark > 0) {
        start_piece(&cursor, got > mark ? block[mark] : '\0');
        cursor.column = mark;
    }
    bool reading = got <= mark || load_block(level, block + mark, got - mark, &cursor, genome);
    // Once the buffer is full the rest of the file is not read: nothing in it could change the
    // genome or its header, so a read error there does not matter either.
    while (reading && (got = fread(block, 1, sizeof block, file)) > 0) {
        // The letters of the block before are final and still in the caches.
        if (counts != nullptr) {
            count_arrived_letters(counts, genome->sequence, genome->length);
        }
        reading = load_block(level, block, got, &cursor, genome);
    }
    // The last line of a file without a final line end is a piece that ends with the file.
    if (reading && cursor.column > 0) {
        finish_piece(&cursor, genome, true, false);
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
