// The engine's stages written the plain way, one character and one lag at a time. The tests
// compare the library's fast paths with them, and the benchmarks time them side by side.
#ifndef VELKOR_PLAIN_ENGINE_H
#define VELKOR_PLAIN_ENGINE_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_state.h"

// ─── loading: one fgets chunk of at most 4095 characters at a time ──────────

inline char* plain_copy_header_text(const char* chunk, bool at_line_end) {
    // Skips the '>' itself. An empty header still gives an allocated empty string, which the
    // caller owns.
    const char* text = chunk + 1;
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        n--;
        at_line_end = true;
    }
    // A carriage return is dropped only where the line is known to end, so ">chr1\r\n" gives
    // "chr1". In a chunk cut off at the buffer's size, a trailing '\r' stays as header text.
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

// Returns 0 with a length of 0 when the file opens but holds no letters after a header. Letters
// before the first '>' line are ignored, and the records after it are joined into one sequence. On
// success the caller releases the record with free_loaded_genome.
inline int32_t plain_load_fasta(const char* fasta_path, LoadedGenome* genome) {
    *genome = LoadedGenome{};
    FILE* file = fopen(fasta_path, "r");
    if (file == nullptr) {
        return -1;
    }
    genome->sequence = static_cast<char*>(malloc(kSequenceBufferBytes));
    char line[4096];
    bool in_sequence = false;
    bool first_chunk = true;
    bool at_line_start = true;
    bool in_header_line = false;
    // The buffer is filled with a byte other than NUL first, so the last NUL is the one fgets
    // stored: the chunk's length counts the NULs of the file too.
    for (;;) {
        memset(line, 1, sizeof line);
        if (fgets(line, sizeof line, file) == nullptr) {
            break;
        }
        // For the line "AC\n" the last NUL sits at index 3, so got is 3 and line[2] is the
        // newline. A chunk without a newline is either part of a longer line or the unterminated
        // end of the file.
        size_t got = static_cast<const char*>(memrchr(line, '\0', sizeof line)) - line;
        bool line_ends = got > 0 && line[got - 1] == '\n';
        char* chunk = line;
        // A byte-order mark at the very start of the file is skipped.
        if (first_chunk && strncmp(chunk, "\xEF\xBB\xBF", 3) == 0) {
            chunk += 3;
        }
        first_chunk = false;
        // Saved before the update, because a '>' opens a header only at the start of a line, not
        // where a long line happens to be split between chunks.
        bool starts_line = at_line_start;
        at_line_start = line_ends;
        if (starts_line && chunk[0] == '>') {
            if (genome->header == nullptr) {
                // Only the first header is kept. End of file counts as a line end here, since a
                // last line without a newline is still complete.
                genome->header = plain_copy_header_text(chunk, feof(file) != 0);
            }
            in_sequence = true;
            in_header_line = !line_ends;
        } else if (in_header_line) {
            in_header_line = !line_ends;  // the rest of an over-long header line
        } else if (in_sequence) {
            // Stops at the first NUL, so letters behind a NUL in the same chunk are not taken,
            // although the NUL counts towards the chunk's length.
            for (const char* p = chunk; *p != '\0' && *p != '\n'; ++p) {
                char c = *p;
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
                // Drops digits, blanks, '\r', '-' and '*'. Letters other than A, C, G and T, such
                // as N, stay in the sequence.
                if (c < 'A' || c > 'Z') {
                    continue;
                }
                // Past the cap, letters are dropped but reading goes on to the end of the file, so
                // a later read error still fails the load.
                if (genome->length < kMaxBases) {
                    genome->sequence[genome->length++] = c;
                }
            }
        }
    }
    // The error flag has to be read before fclose, after which the stream may not be used.
    bool read_failed = ferror(file) != 0;
    fclose(file);
    if (read_failed) {
        free_loaded_genome(genome);
        return -1;
    }
    genome->sequence[genome->length] = '\0';
    return 0;
}

// ─── analysis ────────────────────────────────────────────────────────────────

inline int32_t plain_base_code(char c) {
    switch (c) {
        case 'C':
            return 1;
        case 'G':
            return 2;
        case 'T':
            return 3;
        // A and every other character share code 0, so an N is counted and packed as an A.
        default:
            return 0;
    }
}

// Packs up to four letters in base 4, first letter most significant: "ACGT" gives 0*64 + 1*16 +
// 2*4 + 3 = 27. Three letters stay below 64. The caller must keep start + n inside the sequence.
inline uint8_t plain_pack_kmer(const char* sequence, int32_t start, int32_t count) {
    int32_t n = count < 4 ? count : 4;
    uint32_t code = 0;
    for (int32_t k = 0; k < n; ++k) {
        code = code * 4 + static_cast<uint32_t>(plain_base_code(sequence[start + k]));
    }
    return static_cast<uint8_t>(code);
}

// What the counting pass of the analysis gathers.
struct PlainCounts {
    // Indexed by plain_base_code: A and other letters, C, G, T.
    uint64_t classes[4];
    uint64_t hash;
    uint32_t tetramers[256];
    uint32_t trimers[64];
};

inline void plain_count(const char* seq, uint64_t length, PlainCounts* out) {
    memset(out, 0, sizeof *out);
    uint64_t h = 5381;
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(seq[i]);
        // The hash takes the raw letter, so N and A differ here though they share a class. It
        // wraps modulo 2^64; "A" alone gives 5381 * 33 + 65 = 177638.
        h = h * 33 + c;
        out->classes[plain_base_code(static_cast<char>(c))]++;
        int32_t at = static_cast<int32_t>(i);
        // Windows overlap and end at letter i, so a genome of n letters has n - 3 tetramers and n
        // - 2 trimers, or none if it is too short. "ACGT" counts trimers 6 (ACG) and 27 (CGT).
        if (i >= 3) {
            out->tetramers[plain_pack_kmer(seq, at - 3, 4)]++;
        }
        if (i >= 2) {
            out->trimers[plain_pack_kmer(seq, at - 2, 3)]++;
        }
    }
    out->hash = h;
}

inline void plain_transition_matrix(const char* seq, uint64_t length, double transition[4][4]) {
    double count[4][4] = {};
    // Written as i + 1 < length because length - 1 would wrap round for an empty genome.
    for (uint64_t i = 0; i + 1 < length; ++i) {
        count[plain_base_code(seq[i])][plain_base_code(seq[i + 1])] += 1.0;
    }
    for (int r = 0; r < 4; ++r) {
        double sum = 0.0 + count[r][0] + count[r][1] + count[r][2] + count[r][3];
        for (int c = 0; c < 4; ++c) {
            // A row with no pairs becomes uniform instead of dividing by zero. "AAC" gives row A
            // 0.5, 0.5, 0, 0; the final C has no successor, so its row is all 0.25.
            transition[r][c] = sum > 0.0 ? count[r][c] / sum : 0.25;
        }
    }
}

// 32 passes, one per lag; also hands back the match counts when asked.
inline void plain_autocorrelation(const char* seq, uint64_t length, double autocorrelation[32],
                                  uint64_t* matches_out = nullptr) {
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        if (matches_out != nullptr) {
            matches_out[lag - 1] = 0;
        }
        // No pair exists at this lag. Leaving here also keeps length - lag from wrapping and the
        // division from meeting zero pairs.
        if (lag >= length) {
            autocorrelation[lag - 1] = 0.0;
            continue;
        }
        double matches = 0.0;
        int32_t pairs = 0;
        for (uint64_t i = 0; i < length - lag; ++i) {
            // Compares raw letters, not codes, so N matches N but not A. "ACAC" gives 0/3 at lag
            // 1, 2/2 at lag 2 and 0/1 at lag 3.
            if (seq[i] == seq[i + lag]) {
                matches += 1.0;
            }
            pairs++;
        }
        if (matches_out != nullptr) {
            matches_out[lag - 1] = static_cast<uint64_t>(matches);
        }
        autocorrelation[lag - 1] = matches / static_cast<double>(pairs);
    }
}

// The whole analysis on state->sequence and state->length, without the report.
inline void plain_analyze_genome(EngineState* state) {
    if (state->sequence == nullptr || state->length == 0) {
        return;
    }
    PlainCounts counts;
    plain_count(state->sequence, state->length, &counts);
    memcpy(state->tetramer_counts, counts.tetramers, sizeof state->tetramer_counts);
    memcpy(state->codon_counts, counts.trimers, sizeof state->codon_counts);

    double n = static_cast<double>(state->length);
    // Letters other than A, C, G and T are inside a, so they raise the AT and purine fractions,
    // and the GC and AT fractions still add up to one.
    uint64_t a = counts.classes[0], c = counts.classes[1], g = counts.classes[2], t = counts.classes[3];
    state->gc_content = static_cast<double>(c + g) / n;
    state->purine_fraction = static_cast<double>(a + g) / n;
    state->pyrimidine_fraction = static_cast<double>(c + t) / n;
    state->at_content = static_cast<double>(a + t) / n;
    state->sequence_hash = counts.hash;
    double entropy = 0.0;
    for (int k = 0; k < 4; ++k) {
        double p = static_cast<double>(counts.classes[k]) / n;
        // An absent class adds nothing; without the test, 0 * log(0) would turn the sum into NaN.
        // Four equal classes give 2 bits.
        if (p > 0.0) {
            entropy -= p * (log(p) / log(2.0));
        }
    }
    state->entropy = entropy;
    int occurring = 0;
    for (uint32_t count : state->tetramer_counts) {
        occurring += count != 0 ? 1 : 0;
    }
    state->tetramer_diversity = occurring / 256.0;

    plain_transition_matrix(state->sequence, state->length, state->transition);
    plain_autocorrelation(state->sequence, state->length, state->autocorrelation);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    // Lies between 100 and 599: a length of 2500 gives 500 / 2 + 100 = 350.
    state->points_per_frame = static_cast<int32_t>((state->length % 1000) / 2 + 100);
    // The casts here and below truncate. A GC content of 0.5 gives 120 cells, and an entropy of 2
    // bits gives a window of 100.
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    state->core_radius = sqrt(n) / 100.0 * 1.618033988749895;
    state->strand_separation = state->at_content * 0.6180339887498948;
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    build_codon_colors(state);
    build_tetramer_dims(state);
}

// ─── frames ──────────────────────────────────────────────────────────────────

inline int32_t plain_generate_frame(const EngineState* state, int32_t cell_index, int32_t start,
                                    FrameVertex* strand1, FrameVertex* strand2) {
    // All checks come before the first write, so a return of -1 leaves both strands untouched.
    // Each strand must have room for points_per_frame vertices.
    if (cell_index < 0 || cell_index >= state->max_cells) {
        return -1;
    }
    if (state->cells == nullptr || state->length == 0) {
        return -1;
    }
    const Cell* cell = &state->cells[cell_index];
    if (cell->active == 0) {
        return -1;
    }
    int32_t n = state->points_per_frame;
    // The last position, start + n - 1, must fit in an int32_t. The sum is taken in 64 bits so
    // that the test itself cannot overflow.
    if (start < 0 || static_cast<int64_t>(start) + n - 1 > 2147483647) {
        return -1;
    }

    const char* seq = state->sequence;
    uint64_t length = state->length;
    double genome_length = static_cast<double>(length);
    const double* pos = cell->position;
    for (int32_t j = 0; j < n; ++j) {
        int32_t position = start + j;
        double t = static_cast<double>(position);
        // Letters repeat from the start once the position passes the genome's end, while t below
        // keeps the unwrapped position.
        uint64_t p = static_cast<uint64_t>(position) % length;
        char base = seq[p];
        int32_t available = static_cast<int32_t>(length - p < 4 ? length - p : 4);
        // Near the end fewer than four letters remain. They are shifted to the high end, as if
        // followed by A: a final "GT" packs to 11 and becomes 11 << 4 = 176. The window does not
        // wrap to the start.
        uint8_t tetramer = static_cast<uint8_t>(plain_pack_kmer(seq, static_cast<int32_t>(p), available)
                                                << (2 * (4 - available)));
        int32_t dimension = state->tetramer_dims[tetramer];
        // The trimer ends at p, so the first two letters of the genome have none and use entry 0.
        uint8_t trimer = p >= 2 ? plain_pack_kmer(seq, static_cast<int32_t>(p - 2), 3) : 0;

        // The radius shrinks from core_radius as t grows. It would reach zero at the genome's
        // length and go negative beyond it, so the floor below takes over.
        double r = state->core_radius * (1.0 - pow(t / genome_length, 0.6180339887498948));
        if (r < 0.6180339887498948) {
            r = 0.6180339887498948;
        }
        double a = (2.399963229728653 * t) * (1.0 + state->autocorrelation[position % 32] * 0.1);
        double h = sin(t * 0.1) * 1.618033988749895 + (t / n) * 8.0;
        double offset = dimension * 2.399963229728653;

        FrameVertex* v1 = &strand1[j];
        double a1 = a + offset;
        v1->x = static_cast<float>(r * cos(a1) + pos[0]);
        v1->y = static_cast<float>(r * sin(a1) + pos[1]);
        v1->z = static_cast<float>(h + pos[2]);
        v1->color[0] = state->codon_colors[trimer][0];
        v1->color[1] = state->codon_colors[trimer][1];
        v1->color[2] = state->codon_colors[trimer][2];
        v1->dimension = dimension;
        v1->base = base;
        v1->tetramer = tetramer;
        const double* row = state->transition[plain_base_code(base)];
        for (int k = 0; k < 4; ++k) {
            v1->transition_row[k] = static_cast<float>(row[k]);
        }

        FrameVertex* v2 = &strand2[j];
        // The strands share height, colour, letter and transition row. Only x and y are replaced,
        // with the dimension's angle turned the other way and the separation added to x and taken
        // from y.
        memcpy(v2, v1, sizeof *v2);
        double a2 = a - offset;
        v2->x = static_cast<float>((r * cos(a2) + state->strand_separation) + pos[0]);
        v2->y = static_cast<float>((r * sin(a2) - state->strand_separation) + pos[1]);
    }
    return n;
}

#endif  // VELKOR_PLAIN_ENGINE_H
