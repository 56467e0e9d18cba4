#include "ending_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <cstring>

namespace {

// Every signal whose default action ends the process and that a handler may catch; SIGKILL and
// SIGSTOP cannot be caught. The real-time signals, which also end it, are added at run time from
// SIGRTMIN: glibc refuses a handler for 32 and 33, which it keeps for itself.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

#ifndef NSIG
#define NSIG 65
#endif

// The temporary a handler removes, and the actions that were in place before.
volatile sig_atomic_t g_guarding = 0;
int g_directory = -1;
char g_name[NAME_MAX + 1];
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

void ending_signal_set(sigset_t* set) {
    sigemptyset(set);
    for (int s : kEndingSignals) {
        sigaddset(set, s);
    }
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < NSIG; ++s) {
        sigaddset(set, s);
    }
#endif
}

void remove_and_end(int signal_number) {
    if (g_guarding) {
        unlinkat(g_directory, g_name, 0);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);  // delivered with the default action once the handler returns
}

}  // namespace

void block_ending_signals(sigset_t* previous) {
    sigset_t set;
    ending_signal_set(&set);
    sigprocmask(SIG_BLOCK, &set, previous);
}

// A signal the process ignores stays ignored, and one with a handler of its own (a sanitizer's,
// a profiler's) keeps it.
void guard_temporary(int directory, const char* name) {
    strncpy(g_name, name, NAME_MAX);
    g_name[NAME_MAX] = '\0';
    g_directory = directory;
    g_guarding = 1;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    ending_signal_set(&action.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        g_installed[s] = false;
        if (!sigismember(&action.sa_mask, s) || sigaction(s, nullptr, &g_previous[s]) != 0 ||
            (g_previous[s].sa_flags & SA_SIGINFO) != 0 || g_previous[s].sa_handler != SIG_DFL) {
            continue;
        }
        g_installed[s] = sigaction(s, &action, nullptr) == 0;
    }
}

void release_temporary() {
    for (int s = 1; s < NSIG; ++s) {
        if (g_installed[s]) {
            sigaction(s, &g_previous[s], nullptr);
            g_installed[s] = false;
        }
    }
    g_guarding = 0;
    g_directory = -1;
}
