// engine_probe FASTA: runs init_engine on a record of its own, prints what the record holds
// afterwards, then cleans up. Lets a test see the engine's state after a failure that the exports
// alone would not show (which header was kept, which buffers are held).
#include <stdio.h>

#include "engine_state.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("Usage: engine_probe FASTA\n", stderr);
        return 2;
    }
    static EngineState state;  // the probe itself allocates nothing
    int32_t result = init_engine_state(&state, argv[1]);
    printf("probe: result %d\n", result);
    printf("probe: length %llu\n", static_cast<unsigned long long>(state.length));
    printf("probe: header %s\n", state.header != nullptr ? state.header : "(none)");
    printf("probe: sequence %s\n", state.sequence != nullptr ? "held" : "(none)");
    printf("probe: cells %s\n", state.cells != nullptr ? "held" : "(none)");
    printf("probe: initialized %d\n", state.initialized);
    cleanup_engine_state(&state);
    return 0;
}
