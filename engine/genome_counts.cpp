// The two passes over the letters. Both take the letters block by block as they arrive, so that
// the loader can hand each stretch over while it is still in the caches; finishing takes what is
// left. Both gather integer counts, so where the stretches end changes no result. The inner loops
// are the kernels of the level the passes were begun with.
#include "genome_counts.h"

#include <stdlib.h>
#include <string.h>

#include "base_codes.h"
#include "kernels.h"

namespace {

constexpr size_t kCountBlock = 4096;  // letters coded at a time, kept in the first-level cache
constexpr uint64_t kPositionsPerLagRound = 255 * 32;  // one round of the lag matches, kept in L1
constexpr uint64_t kVectorLagStart = 32;  // from here on every lag's partner lies inside the sequence

}  // namespace

struct GenomeCounts {
    SimdLevel level;
    // The counting pass.
    uint64_t counted;  // letters taken so far, a multiple of kCountBlock until the last block
    uint64_t hash;
    uint32_t tally[4][1024];  // pairs of positions by the five codes that hold both tetramers
    uint32_t single[256];     // tetramers of positions left without a partner
    uint8_t codes[3 + kCountBlock];
    // The lag matches.
    uint64_t compared;     // positions taken so far, every lag
    uint64_t matches[32];  // entry k: lag k + 1
};

const size_t kGenomeCountsBytes = sizeof(GenomeCounts);

namespace {

// ─── the counting pass ───────────────────────────────────────────────────────

// One block of n <= kCountBlock letters from position block on: codes, tetramer tallies, hash.
void count_block(GenomeCounts* counts, const char* seq, uint64_t block, size_t n) {
    uint8_t* codes = counts->codes;  // the previous block's last three codes, then this block's
    uint8_t kmers[kCountBlock];      // kmers[j]: the tetramer that ends at position block + j
    uint16_t fives[kCountBlock / 2];
    code_and_pack(counts->level, seq + block, n, codes, kmers, fives);

    // Positions 0 to 2 end no tetramer: the first block's pairs begin at 4, after position 3.
    size_t q = 0;
    if (block == 0) {
        if (n > 3) {
            counts->single[kmers[3]]++;
        }
        q = 2;
    }
    size_t pairs = n / 2;
    for (; q + 4 <= pairs; q += 4) {
        counts->tally[0][fives[q]]++;
        counts->tally[1][fives[q + 1]]++;
        counts->tally[2][fives[q + 2]]++;
        counts->tally[3][fives[q + 3]]++;
    }
    for (; q < pairs; ++q) {
        counts->tally[0][fives[q]]++;
    }
    if (n % 2 == 1 && (block > 0 || n > 3)) {
        counts->single[kmers[n - 1]]++;  // a last block of odd length
    }

    const unsigned char* s = reinterpret_cast<const unsigned char*>(seq + block);
    counts->hash = hash_letters(counts->level, counts->hash, s, n);
    memmove(codes, codes + n, 3);  // a last block shorter than three overlaps
    counts->counted = block + n;
}

void count_arrived(GenomeCounts* counts, const char* seq, uint64_t available) {
    while (available - counts->counted >= kCountBlock) {
        count_block(counts, seq, counts->counted, kCountBlock);
    }
}

// ─── the lag matches ─────────────────────────────────────────────────────────

// The first positions, whose partners at the larger lags lie before the sequence, are taken
// singly; after them whole steps of the level, in rounds that stay in the first-level cache.
void compare_arrived(GenomeCounts* counts, const char* seq, uint64_t available) {
    uint64_t j = counts->compared;
    if (j < kVectorLagStart) {
        if (available < kVectorLagStart) {
            return;
        }
        compare_lags_plain(seq, j, kVectorLagStart, counts->matches);
        j = kVectorLagStart;
    }
    uint64_t step = lag_step(counts->level);
    uint64_t end = j + (available - j) / step * step;
    while (j < end) {
        uint64_t round_end = end - j < kPositionsPerLagRound ? end : j + kPositionsPerLagRound;
        compare_lags(counts->level, seq, j, round_end, counts->matches);
        j = round_end;
    }
    counts->compared = j;
}

}  // namespace

GenomeCounts* create_genome_counts(SimdLevel level) {
    GenomeCounts* counts = static_cast<GenomeCounts*>(malloc(kGenomeCountsBytes));
    if (counts == nullptr) {
        return nullptr;
    }
    // Field by field: a memset of the whole block would let the compiler make the pair one
    // calloc, and the allocations the engine makes are kept as they are.
    counts->level = level;
    counts->counted = 0;
    counts->hash = 5381;
    memset(counts->tally, 0, sizeof counts->tally);
    memset(counts->single, 0, sizeof counts->single);
    memset(counts->codes, 0, sizeof counts->codes);
    counts->compared = 0;
    memset(counts->matches, 0, sizeof counts->matches);
    return counts;
}

void free_genome_counts(GenomeCounts* counts) {
    free(counts);
}

void count_arrived_letters(GenomeCounts* counts, const char* seq, uint64_t available) {
    count_arrived(counts, seq, available);
    compare_arrived(counts, seq, available);
}

// Only tetramers were tallied: the tetramer that ends at position i >= 3 also names the trimer
// and the base class at i, so those counts follow from it plus the first three positions.
void finish_letter_counts(GenomeCounts* counts, const char* seq, uint64_t length, LetterCounts* out) {
    count_arrived(counts, seq, length);
    if (counts->counted < length) {
        count_block(counts, seq, counts->counted, static_cast<size_t>(length - counts->counted));
    }

    memset(out, 0, sizeof *out);
    for (size_t k = 0; k < 1024; ++k) {
        uint32_t count =
            counts->tally[0][k] + counts->tally[1][k] + counts->tally[2][k] + counts->tally[3][k];
        out->tetramers[k >> 2] += count;
        out->tetramers[k & 255] += count;
    }
    for (size_t k = 0; k < 256; ++k) {
        out->tetramers[k] += counts->single[k];
        uint32_t count = out->tetramers[k];
        out->classes[k & 3] += count;
        out->trimers[k & 63] += count;
    }
    uint64_t head = length < 3 ? length : 3;
    for (uint64_t i = 0; i < head; ++i) {
        out->classes[base_code(seq[i])]++;
    }
    if (length >= 3) {
        out->trimers[pack_kmer(seq, 0, 3)]++;
    }
    out->hash = counts->hash;
}

void finish_lag_matches(GenomeCounts* counts, const char* seq, uint64_t length, uint64_t matches[32]) {
    compare_arrived(counts, seq, length);
    compare_lags_plain(seq, counts->compared, length, counts->matches);
    counts->compared = length;
    memcpy(matches, counts->matches, 32 * sizeof matches[0]);
}
