// The files init_engine refuses, each with the one line it writes to standard error: the one
// table of them that the engine's, the library's and the misuse tests share.
#ifndef HELIX_INIT_FAILURES_H
#define HELIX_INIT_FAILURES_H

#include <string>
#include <vector>

struct InitFailure {
    const char* name;
    std::string path;
    std::string message;  // the whole of standard error
};

// The files are made under dir (all but the missing one); fixtures is the engine's fixture
// folder, whose no_bases.fasta is one of them.
std::vector<InitFailure> make_init_failures(const std::string& dir, const std::string& fixtures);

#endif  // HELIX_INIT_FAILURES_H
