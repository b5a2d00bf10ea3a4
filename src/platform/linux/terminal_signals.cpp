#include "platform/linux/terminal_signals.h"

#include <array>
#include <csignal>
#include <cstddef>

namespace {
constexpr int stopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals whose default ends the program, besides the stop signals and the
// real-time signals.
constexpr int endingSignals[] = {SIGSEGV, SIGABRT,   SIGBUS,  SIGFPE,  SIGILL,   SIGTRAP,
                                 SIGSYS,  SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,  SIGXCPU,
                                 SIGPROF, SIGVTALRM, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int highestSignal = 64;

// Signal handlers can reach only what lives outside any object.
volatile std::sig_atomic_t stopArrived = 0;
void (*giveBack)() = nullptr;
std::array<struct sigaction, highestSignal + 1> previousActions{};
std::array<bool, highestSignal + 1> replaced{};

void requestStop(int) {
    stopArrived = 1;
}

void giveBackAndEnd(int signal) {
    if (giveBack != nullptr) {
        giveBack();
    }
    // The signal is blocked while this handler runs: raised again, it does
    // what it did before as soon as the handler returns (a crash repeats).
    sigaction(signal, &previousActions[static_cast<std::size_t>(signal)], nullptr);
    std::raise(signal);
}

void replace(int signal, void (*handler)(int), int flags) {
    struct sigaction previous {};
    if (signal > highestSignal || sigaction(signal, nullptr, &previous) != 0 ||
        previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    previousActions[static_cast<std::size_t>(signal)] = previous;
    replaced[static_cast<std::size_t>(signal)] = true;
    sigaction(signal, &action, nullptr);
}
}  // namespace

void installTerminalSignals(void (*giveBackTerminal)()) {
    giveBack = giveBackTerminal;
    stopArrived = 0;
    for (int signal : stopSignals) {
        replace(signal, requestStop, SA_RESTART);
    }
    for (int signal : endingSignals) {
        replace(signal, giveBackAndEnd, SA_RESTART);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        replace(signal, giveBackAndEnd, SA_RESTART);
    }
    replace(SIGXFSZ, SIG_IGN, 0);
}

void restoreSignals() {
    for (std::size_t signal = 0; signal < replaced.size(); ++signal) {
        if (replaced[signal]) {
            sigaction(static_cast<int>(signal), &previousActions[signal], nullptr);
            replaced[signal] = false;
        }
    }
    giveBack = nullptr;
}

bool stopSignalArrived() {
    return stopArrived != 0;
}
