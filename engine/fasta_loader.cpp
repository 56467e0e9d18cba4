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
#include "simd_level.h"

namespace {

constexpr size_t kPieceChars = 4095;  // what one 4096-byte fgets buffer holds before its NUL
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
    bool at_line_start;  // the piece under way began a line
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

inline bool fold_letter(unsigned char c, char* letter) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    *letter = static_cast<char>(c);
    return c >= 'A' && c <= 'Z';
}

#if defined(__SSE2__)
// Stores the sixteen characters of v at out with a-z folded to A-Z (other bytes lose bit 5, and
// are overwritten or left past the end by the caller); returns the mask of those that are letters.
inline unsigned fold_sixteen(__m128i v, char* out) {
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i lower_a = _mm_set1_epi8('a');
    const __m128i last_offset = _mm_set1_epi8(25);
    const __m128i upper_mask = _mm_set1_epi8(static_cast<char>(0xDF));
    __m128i offset = _mm_sub_epi8(_mm_or_si128(v, case_bit), lower_a);
    __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(offset, last_offset), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(v, upper_mask));
    return static_cast<unsigned>(_mm_movemask_epi8(is_letter));
}
#endif

// Appends the letters of [p, end), a stretch of one sequence piece; false when a NUL ended them.
bool append_letters(const char* p, const char* end, LoadedGenome* genome) {
    char* out = genome->sequence;
    uint64_t length = genome->length;
#if defined(__SSE2__)
    // Sixteen characters at a time while they are all letters; the first other one is looked at
    // singly. The store may run past the letters kept: those bytes are overwritten later or lie
    // past the NUL.
    while (end - p >= 16 && length + 16 <= kMaxBases) {
        unsigned mask = fold_sixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), out + length);
        if (mask == 0xFFFF) {
            length += 16;
            p += 16;
            continue;
        }
        unsigned kept = static_cast<unsigned>(__builtin_ctz(~mask));
        length += kept;
        p += kept;
        if (*p == '\0') {
            genome->length = length;
            return false;
        }
        p++;  // not a letter
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\0') {
            genome->length = length;
            return false;
        }
        char letter;
        if (fold_letter(static_cast<unsigned char>(*p), &letter) && length < kMaxBases) {
            out[length++] = letter;
        }
    }
    genome->length = length;
    return true;
}

// ─── runs of sequence taken in bulk ──────────────────────────────────────────

// What a run changes: the letters kept, the column of the piece under way and whether the last
// piece ended with its line.
struct RunState {
    uint64_t length;
    size_t column;
    bool line_ended;
};

#if defined(__SSE2__)
// The column after n more characters none of which ends a line: a piece ends at its 4095th.
inline void advance_column(RunState* run, size_t n) {
    run->column += n;
    if (run->column >= kPieceChars) {
        run->column -= kPieceChars;
        run->line_ended = false;
    }
}
#endif

#if defined(__SSE2__)
// Sixteen characters at a time up to the first vector that holds a NUL or '>'; the first
// non-letter of a vector is looked at singly and the next vector starts after it. Returns where
// it stopped.
const char* take_run_sse2(const char* p, const char* end, RunState* run, char* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i header_mark = _mm_set1_epi8('>');
    uint64_t length = run->length;
    while (end - p >= 16 && length + 16 <= kMaxBases) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, header_mark));
        if (_mm_movemask_epi8(special) != 0) {
            break;
        }
        unsigned mask = fold_sixteen(v, out + length);
        if (mask == 0xFFFF) {
            length += 16;
            p += 16;
            advance_column(run, 16);
            continue;
        }
        unsigned kept = static_cast<unsigned>(__builtin_ctz(~mask));
        length += kept;
        char other = p[kept];
        p += kept + 1;
        if (other == '\n') {
            run->column = 0;
            run->line_ended = true;
        } else {
            advance_column(run, kept + 1);
        }
    }
    run->length = length;
    return p;
}
#endif

#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
// For each mask of eight bytes: the shuffle that gathers the bytes it marks to the front, and
// how many there are.
struct CompactTable {
    uint8_t shuffle[256][8];
    uint8_t count[256];
};

constexpr CompactTable make_compact_table() {
    CompactTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned kept = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1u) != 0) {
                table.shuffle[mask][kept++] = static_cast<uint8_t>(bit);
            }
        }
        for (unsigned rest = kept; rest < 8; ++rest) {
            table.shuffle[mask][rest] = 0x80;  // a zero byte
        }
        table.count[mask] = static_cast<uint8_t>(kept);
    }
    return table;
}

constexpr CompactTable kCompact = make_compact_table();

// Eight folded characters of half (low or high eight, by shift) gathered to their letters.
VELKOR_AVX2 inline uint64_t compact_eight(__m128i half, unsigned mask, char* out, uint64_t length) {
    __m128i shuffle = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact.shuffle[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_shuffle_epi8(half, shuffle));
    return length + kCompact.count[mask];
}

// Thirty-two characters at a time up to the first vector that holds a NUL or '>'; a vector with
// non-letters has its letters gathered eight bytes at a time, and its last line end sets the
// column. Returns where it stopped.
VELKOR_AVX2 const char* take_run_avx2(const char* p, const char* end, RunState* run, char* out) {
    const __m256i case_bit = _mm256_set1_epi8(0x20);
    const __m256i lower_a = _mm256_set1_epi8('a');
    const __m256i last_offset = _mm256_set1_epi8(25);
    const __m256i upper_mask = _mm256_set1_epi8(static_cast<char>(0xDF));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i header_mark = _mm256_set1_epi8('>');
    const __m256i line_end = _mm256_set1_epi8('\n');
    uint64_t length = run->length;
    while (end - p >= 32 && length + 32 <= kMaxBases) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i special = _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, header_mark));
        if (_mm256_testz_si256(special, special) == 0) {
            break;
        }
        __m256i offset = _mm256_sub_epi8(_mm256_or_si256(v, case_bit), lower_a);
        __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, last_offset), offset);
        __m256i folded = _mm256_and_si256(v, upper_mask);
        unsigned letters = static_cast<unsigned>(_mm256_movemask_epi8(is_letter));
        unsigned others = ~letters;
        if (others == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length), folded);
            length += 32;
        } else if ((others & (others - 1)) == 0 && static_cast<size_t>(end - p) >= 64 &&
                   length + 64 <= kSequenceBufferBytes) {
            // One non-letter, most often the line end: the letters after it are stored again
            // one place earlier, from the block itself, over the copy of it stored first.
            unsigned at = static_cast<unsigned>(__builtin_ctz(others));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length), folded);
            __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + length + at),
                                _mm256_and_si256(after, upper_mask));
            length += 31;
        } else {
            __m128i low = _mm256_castsi256_si128(folded);
            __m128i high = _mm256_extracti128_si256(folded, 1);
            length = compact_eight(low, letters & 0xFFu, out, length);
            length = compact_eight(_mm_srli_si128(low, 8), letters >> 8 & 0xFFu, out, length);
            length = compact_eight(high, letters >> 16 & 0xFFu, out, length);
            length = compact_eight(_mm_srli_si128(high, 8), letters >> 24, out, length);
        }
        unsigned ends = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, line_end)));
        if (ends != 0) {
            run->column = static_cast<size_t>(__builtin_clz(ends));  // the characters after the last line end
            run->line_ended = true;
        } else {
            advance_column(run, 32);
        }
        p += 32;
    }
    run->length = length;
    return p;
}
#endif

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
const char* take_run(SimdLevel level, const char* p, const char* end, LoadCursor* cursor,
                     LoadedGenome* genome) {
    RunState run{genome->length, cursor->column, cursor->line_ended};
    const char* stop = p;
#if defined(VELKOR_HAVE_AVX2_PATH) && defined(__SSE2__)
    if (level >= kSimdAvx2) {
        stop = take_run_avx2(p, end, &run, genome->sequence);
    } else
#endif
    {
#if defined(__SSE2__)
        if (level >= kSimdSse2) {
            stop = take_run_sse2(p, end, &run, genome->sequence);
        }
#else
        (void)level;
        (void)end;
#endif
    }
    if (stop == p) {
        return p;
    }
    // Every piece begun inside the run is a sequence piece with its letters still counting.
    genome->length = run.length;
    cursor->column = run.column;
    cursor->line_ended = run.line_ended;
    cursor->at_line_start = run.line_ended;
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
    cursor->at_line_start = cursor->line_ended;
    cursor->letters_ended = false;
    cursor->header_chars = 0;
    if (cursor->at_line_start && first == '>') {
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
        if (level != kSimdPlain && run_may_start(cursor)) {
            p = take_run(level, p, block_end, cursor, genome);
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
            cursor->letters_ended = !append_letters(p, stretch_end, genome);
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

int32_t load_fasta(const char* fasta_path, LoadedGenome* genome) {
    return load_fasta_at(best_simd_level(), fasta_path, genome);
}

int32_t load_fasta_at(SimdLevel level, const char* fasta_path, LoadedGenome* genome) {
    return load_counting_fasta(level, fasta_path, genome, nullptr);
}

int32_t load_counting_fasta(SimdLevel level, const char* fasta_path, LoadedGenome* genome,
                            GenomeCounts* counts) {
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
    cursor.at_line_start = true;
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
