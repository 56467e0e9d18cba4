// The plain stages, each written from its rules in the order they give, so that a fault in the
// library's blocks, tables or vectors shows as a difference.
#include "plain_engine.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

constexpr double kPlainPhi = 1.618033988749895;
constexpr double kPlainFactor = 0.6180339887498948;  // the frame radius's exponent and floor
constexpr double kPlainGoldenAngle = 2.399963229728653;

// A header chunk's text: what follows its '>' up to its newline. When the line (or the file)
// ends with the chunk, a CR just before that end goes too.
char* plain_header_text(const char* chunk, bool file_ended) {
    std::string text;
    bool line_ended = file_ended;
    for (const char* p = chunk + 1; *p != '\0'; ++p) {
        if (*p == '\n') {
            line_ended = true;
            break;
        }
        text.push_back(*p);
    }
    if (line_ended && !text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    char* header = static_cast<char*>(malloc(text.size() + 1));
    if (header != nullptr) {
        memcpy(header, text.c_str(), text.size() + 1);
    }
    return header;
}

}  // namespace

// ─── loading ─────────────────────────────────────────────────────────────────

int32_t plain_load_fasta(const char* fasta_path, LoadedGenome* genome) {
    *genome = LoadedGenome{};
    FILE* file = fopen(fasta_path, "r");
    if (file == nullptr) {
        return -1;
    }
    genome->sequence = static_cast<char*>(malloc(kSequenceBufferBytes));
    if (genome->sequence == nullptr) {
        fclose(file);
        return -1;
    }
    char line[4096];
    bool in_sequence = false;
    bool first_chunk = true;
    bool at_line_start = true;    // the chunk begins a line of the file
    bool in_header_line = false;  // the chunk continues an over-long header line
    for (;;) {
        // Filled with a byte other than NUL first, so the last NUL is the one fgets stored: the
        // chunk's length counts the NULs of the file too.
        memset(line, 1, sizeof line);
        if (fgets(line, sizeof line, file) == nullptr) {
            break;
        }
        size_t got = static_cast<size_t>(static_cast<const char*>(memrchr(line, '\0', sizeof line)) - line);
        bool line_ends = got > 0 && line[got - 1] == '\n';
        const char* chunk = line;
        if (first_chunk && strncmp(chunk, "\xEF\xBB\xBF", 3) == 0) {
            chunk += 3;  // a byte-order mark at the very start of the file
        }
        first_chunk = false;
        bool starts_line = at_line_start;
        at_line_start = line_ends;
        if (starts_line && chunk[0] == '>') {
            if (genome->header == nullptr) {
                genome->header = plain_header_text(chunk, feof(file) != 0);
            }
            in_sequence = true;
            in_header_line = !line_ends;
        } else if (in_header_line) {
            in_header_line = !line_ends;  // the rest of an over-long header line
        } else if (in_sequence) {
            for (const char* p = chunk; *p != '\0' && *p != '\n'; ++p) {
                char c = *p;
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
                if (c >= 'A' && c <= 'Z' && genome->length < kMaxBases) {
                    genome->sequence[genome->length++] = c;
                }
            }
        }
    }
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

int32_t plain_base_code(char c) {
    switch (c) {
        case 'C':
            return 1;
        case 'G':
            return 2;
        case 'T':
            return 3;
        default:
            return 0;
    }
}

uint8_t plain_pack_kmer(const char* sequence, int32_t start, int32_t count) {
    uint32_t code = 0;
    for (int32_t k = 0; k < count && k < 4; ++k) {
        code = code * 4 + static_cast<uint32_t>(plain_base_code(sequence[start + k]));
    }
    return static_cast<uint8_t>(code);
}

void plain_count(const char* sequence, uint64_t length, PlainCounts* out) {
    memset(out, 0, sizeof *out);
    out->hash = 5381;
    for (uint64_t i = 0; i < length; ++i) {
        out->hash = out->hash * 33 + static_cast<unsigned char>(sequence[i]);
        out->classes[plain_base_code(sequence[i])]++;
        if (i >= 3) {
            out->tetramers[plain_pack_kmer(sequence, static_cast<int32_t>(i - 3), 4)]++;
        }
        if (i >= 2) {
            out->trimers[plain_pack_kmer(sequence, static_cast<int32_t>(i - 2), 3)]++;
        }
    }
}

void plain_transition_matrix(const char* sequence, uint64_t length, double transition[4][4]) {
    double count[4][4] = {};
    for (uint64_t i = 0; i + 1 < length; ++i) {
        count[plain_base_code(sequence[i])][plain_base_code(sequence[i + 1])] += 1.0;
    }
    for (int r = 0; r < 4; ++r) {
        double sum = 0.0 + count[r][0] + count[r][1] + count[r][2] + count[r][3];
        for (int c = 0; c < 4; ++c) {
            transition[r][c] = sum > 0.0 ? count[r][c] / sum : 0.25;
        }
    }
}

void plain_autocorrelation(const char* sequence, uint64_t length, double autocorrelation[32],
                           uint64_t* matches) {
    for (uint64_t lag = 1; lag <= 32; ++lag) {
        double equal = 0.0;
        int32_t pairs = 0;
        for (uint64_t i = 0; i + lag < length; ++i) {
            if (sequence[i] == sequence[i + lag]) {
                equal += 1.0;
            }
            pairs++;
        }
        if (matches != nullptr) {
            matches[lag - 1] = static_cast<uint64_t>(equal);
        }
        // With no pair compared the engine gives 0.0.
        autocorrelation[lag - 1] = pairs > 0 ? equal / static_cast<double>(pairs) : 0.0;
    }
}

void plain_codon_colors(const uint32_t codon_counts[64], float codon_colors[64][3]) {
    double max = 0.0;
    for (int j = 0; j < 64; ++j) {
        if (codon_counts[j] > max) {
            max = codon_counts[j];
        }
    }
    for (int j = 0; j < 64; ++j) {
        // The trimer's three letters, first in the highest bits; the value counts its C and G.
        const char letters[3] = {"ACGT"[(j >> 4) & 3], "ACGT"[(j >> 2) & 3], "ACGT"[j & 3]};
        int gc = 0;
        for (char letter : letters) {
            if (letter == 'C' || letter == 'G') {
                gc++;
            }
        }
        // With no trimer counted at all, the engine treats every code as one that never occurred.
        double ratio = max > 0.0 ? codon_counts[j] / max : 0.0;
        codon_colors[j][0] = static_cast<float>(j / 64.0 * 360.0);
        codon_colors[j][1] = static_cast<float>(0.5 + (1.0 - ratio) * 0.5);
        codon_colors[j][2] = static_cast<float>(0.6 + gc / 3.0 * 0.4);
    }
}

// One more than the number of halvings that reach 1 from count + 1 (floor of its base-2
// logarithm), capped at 8: what ln(count + 1) / ln(2.0) + 1.0 gives with a correctly rounded log.
void plain_tetramer_dims(const uint32_t tetramer_counts[256], int32_t tetramer_dims[256]) {
    for (int i = 0; i < 256; ++i) {
        uint64_t above = static_cast<uint64_t>(tetramer_counts[i]) + 1;
        int32_t d = 1;
        while (above >= 2 && d < 8) {
            above /= 2;
            d++;
        }
        tetramer_dims[i] = d;
    }
}

void plain_analyze_genome(EngineState* state) {
    if (state->sequence == nullptr || state->length == 0) {
        return;
    }
    PlainCounts counts;
    plain_count(state->sequence, state->length, &counts);
    memcpy(state->tetramer_counts, counts.tetramers, sizeof state->tetramer_counts);
    memcpy(state->codon_counts, counts.trimers, sizeof state->codon_counts);
    const uint64_t a = counts.classes[0], c = counts.classes[1], g = counts.classes[2], t = counts.classes[3];
    const double bases = static_cast<double>(state->length);

    state->gc_content = static_cast<double>(c + g) / bases;
    state->purine_fraction = static_cast<double>(a + g) / bases;
    state->pyrimidine_fraction = static_cast<double>(c + t) / bases;
    state->at_content = static_cast<double>(a + t) / bases;
    state->sequence_hash = counts.hash;
    state->entropy = 0.0;
    for (uint64_t count : counts.classes) {
        double p = static_cast<double>(count) / bases;
        if (p > 0.0) {
            state->entropy -= p * (log(p) / log(2.0));
        }
    }
    int distinct = 0;
    for (uint32_t count : counts.tetramers) {
        if (count > 0) {
            distinct++;
        }
    }
    state->tetramer_diversity = distinct / 256.0;

    plain_transition_matrix(state->sequence, state->length, state->transition);
    plain_autocorrelation(state->sequence, state->length, state->autocorrelation);

    state->melting_temp = 50.0 + state->gc_content * 50.0;
    state->free_energy = (-state->gc_content) * 2.0 - state->at_content;
    state->points_per_frame = static_cast<int32_t>(state->length % 1000 / 2 + 100);
    state->max_cells = static_cast<int32_t>(state->gc_content * 200.0 + 20.0);
    state->window_size = static_cast<int32_t>(state->entropy * 50.0);
    state->core_radius = sqrt(bases) / 100.0 * kPlainPhi;
    state->strand_separation = state->at_content * kPlainFactor;
    state->geometry_count = static_cast<int32_t>(state->tetramer_diversity * 8.0) + 1;

    plain_codon_colors(state->codon_counts, state->codon_colors);
    plain_tetramer_dims(state->tetramer_counts, state->tetramer_dims);
}

// ─── frames ──────────────────────────────────────────────────────────────────

int32_t plain_generate_frame(const EngineState* state, int32_t cell_index, int32_t start,
                             FrameVertex* strand1, FrameVertex* strand2) {
    // Refused: a cell outside the array, no array, no genome, a cell that is not active.
    bool cell_serves = cell_index >= 0 && cell_index < state->max_cells && state->cells != nullptr &&
                       state->length > 0 && state->cells[cell_index].active != 0;
    if (!cell_serves) {
        return -1;
    }
    const int32_t n = state->points_per_frame;
    // The engine also refuses a start whose positions would leave 0 .. 2^31 - 1.
    int64_t last = static_cast<int64_t>(start) + n - 1;
    if (start < 0 || last > INT32_MAX) {
        return -1;
    }
    const Cell& cell = state->cells[cell_index];
    const char* seq = state->sequence;
    const uint64_t length = state->length;

    for (int32_t j = 0; j < n; ++j) {
        int32_t position = start + j;
        double t = static_cast<double>(position);
        uint64_t p = static_cast<uint64_t>(position) % length;
        char base = seq[p];
        // The tetramer starts at p; letters past the end code as 0.
        uint32_t tetramer = 0;
        for (uint64_t k = p; k < p + 4; ++k) {
            tetramer = tetramer * 4 + static_cast<uint32_t>(k < length ? plain_base_code(seq[k]) : 0);
        }
        int32_t dimension = state->tetramer_dims[tetramer];
        // The trimer ends at p.
        uint8_t trimer = p >= 2 ? plain_pack_kmer(seq, static_cast<int32_t>(p - 2), 3) : 0;

        double r = state->core_radius * (1.0 - pow(t / static_cast<double>(length), kPlainFactor));
        if (r < kPlainFactor) {
            r = kPlainFactor;
        }
        double a = (kPlainGoldenAngle * t) * (1.0 + state->autocorrelation[position % 32] * 0.1);
        double h = sin(t * 0.1) * kPlainPhi + (t / n) * 8.0;

        FrameVertex& v1 = strand1[j];
        double a1 = a + dimension * kPlainGoldenAngle;
        v1.x = static_cast<float>(r * cos(a1) + cell.position[0]);
        v1.y = static_cast<float>(r * sin(a1) + cell.position[1]);
        v1.z = static_cast<float>(h + cell.position[2]);
        for (int k = 0; k < 3; ++k) {
            v1.color[k] = state->codon_colors[trimer][k];
        }
        v1.dimension = dimension;
        v1.base = base;
        v1.tetramer = static_cast<uint8_t>(tetramer);
        for (int k = 0; k < 4; ++k) {
            v1.transition_row[k] = static_cast<float>(state->transition[plain_base_code(base)][k]);
        }

        // Strand 2: strand 1's record, turned the other way and shifted by the separation.
        FrameVertex& v2 = strand2[j];
        memcpy(&v2, &v1, sizeof v2);
        double a2 = a - dimension * kPlainGoldenAngle;
        v2.x = static_cast<float>((r * cos(a2) + state->strand_separation) + cell.position[0]);
        v2.y = static_cast<float>((r * sin(a2) - state->strand_separation) + cell.position[1]);
    }
    return n;
}
