// The engine's records owned by the test's scope: whatever they hold is released however the
// test leaves it, a failed ASSERT_* included. Both release functions may be called again.
#ifndef VELKOR_OWNED_RECORDS_H
#define VELKOR_OWNED_RECORDS_H

#include "engine_state.h"

struct OwnedEngineState : EngineState {
    OwnedEngineState() : EngineState{} {}
    OwnedEngineState(const OwnedEngineState&) = delete;
    OwnedEngineState& operator=(const OwnedEngineState&) = delete;
    ~OwnedEngineState() { cleanup_engine_state(this); }
};

struct OwnedLoadedGenome : LoadedGenome {
    OwnedLoadedGenome() : LoadedGenome{} {}
    OwnedLoadedGenome(const OwnedLoadedGenome&) = delete;
    OwnedLoadedGenome& operator=(const OwnedLoadedGenome&) = delete;
    ~OwnedLoadedGenome() { free_loaded_genome(this); }
};

#endif  // VELKOR_OWNED_RECORDS_H
