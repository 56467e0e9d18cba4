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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_silence_stdout();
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
        FUZZ_CHECK(plain.name == genome->name);
    }
    free_genome(genome);
    return 0;
}
