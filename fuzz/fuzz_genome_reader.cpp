// helixgen's loader against the plain fgets loop: load_genome on arbitrary bytes, given as a
// file in memory, must hold the same letters and the same name, or refuse a compressed file.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fasta_reader.h"
#include "fuzz_support.h"
#include "plain_genome_reader.h"

namespace {

constexpr size_t kMaxInput = 1 << 14;  // a few chunks of 4095 characters; the work stays small

// load_genome drops a CR that ends the header text wherever it stands: also before a NUL, and as
// the last character of the first chunk of an over-long line, where no line end follows it
// (fuzz/divergences/genome_reader_cr_*.fasta; the engine keeps that CR). That difference alone is
// let through, so that the search goes on past it, unless HELIX_FUZZ_STRICT is set.
bool let_cr_before_cut_through = true;

bool names_agree(const std::string& plain, const char* name) {
    if (plain == name) {
        return true;
    }
    return let_cr_before_cut_through && !plain.empty() && plain.back() == '\r' &&
           plain.compare(0, plain.size() - 1, name) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
    let_cr_before_cut_through = getenv("HELIX_FUZZ_STRICT") == nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return -1;  // not kept: longer inputs say nothing more about chunks
    }
    fuzz_fill_memory_file(data, size);
    const char* path = fuzz_memory_file_path();
    Genome* genome = load_genome(path);
    if (fuzz_compression(data, size) != nullptr) {
        FUZZ_CHECK(genome == nullptr);
        return 0;
    }
    FUZZ_CHECK(genome != nullptr);
    const PlainGenome plain = plain_read_genome(path);
    FUZZ_CHECK(plain.opened);
    FUZZ_CHECK(genome->length == plain.sequence.size());
    FUZZ_CHECK(memcmp(genome->sequence, plain.sequence.data(), plain.sequence.size()) == 0);
    FUZZ_CHECK(genome->sequence[genome->length] == '\0');
    FUZZ_CHECK((genome->name != nullptr) == plain.named);
    if (genome->name != nullptr) {
        FUZZ_CHECK(names_agree(plain.name, genome->name));
    }
    free_genome(genome);
    return 0;
}
