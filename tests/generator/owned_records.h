// The generator's records owned by the test's scope: released however the test leaves it, a
// failed ASSERT_* included.
#pragma once

#include <memory>

#include "fasta_reader.h"
#include "spiral_state.h"

struct GenomeRelease {
    void operator()(Genome* genome) const { free_genome(genome); }
};
struct SpiralStateRelease {
    void operator()(SpiralState* state) const { free_spiral_state(state); }
};

using OwnedGenome = std::unique_ptr<Genome, GenomeRelease>;
using OwnedSpiralState = std::unique_ptr<SpiralState, SpiralStateRelease>;
