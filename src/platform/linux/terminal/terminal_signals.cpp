#include "platform/linux/terminal/terminal_signals.h"

#include <array>
#include <atomic>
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
std::atomic<int> continued{0};
std::atomic<int> resized{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");
void (*giveBack)() = nullptr;
std::array<struct sigaction, highestSignal + 1> previousActions{};
std::array<bool, highestSignal + 1> replaced{};

void requestStop(int) {
    stopArrived = 1;
}

void noteContinued(int) {
    continued.store(1);
}

void noteResized(int) {
    resized.store(1);
}

// A fault of an instruction, which executing it again repeats; the same
// signals sent by kill() or raise() have a code of 0 or below.
bool isFault(int signal, const siginfo_t* info) {
    const bool faultSignal =
        signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    return faultSignal && info != nullptr && info->si_code > 0;
}

void giveBackAndEnd(int signal, siginfo_t* info, void*) {
    if (giveBack != nullptr) {
        giveBack();
    }
    sigaction(signal, &previousActions[static_cast<std::size_t>(signal)], nullptr);
    // A fault of the program's own repeats when the handler returns, and
    // then meets what the signal did before, with all that it tells (a
    // sanitizer's report). Any other signal is blocked while this handler
    // runs: raised again, it does what it did before once the handler returns.
    if (!isFault(signal, info)) {
        std::raise(signal);
    }
}

// Installs `action` for `signal` unless the signal is ignored, keeping what
// it did before.
void takeOver(int signal, struct sigaction& action) {
    struct sigaction previous {};
    if (signal > highestSignal || sigaction(signal, nullptr, &previous) != 0 ||
        previous.sa_handler == SIG_IGN) {
        return;
    }
    sigemptyset(&action.sa_mask);
    previousActions[static_cast<std::size_t>(signal)] = previous;
    replaced[static_cast<std::size_t>(signal)] = true;
    sigaction(signal, &action, nullptr);
}

void takeOver(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    takeOver(signal, action);
}

void takeOver(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    takeOver(signal, action);
}
}  // namespace

void installTerminalSignals(void (*giveBackTerminal)()) {
    giveBack = giveBackTerminal;
    stopArrived = 0;
    for (int signal : stopSignals) {
        takeOver(signal, requestStop, SA_RESTART);
    }
    for (int signal : endingSignals) {
        takeOver(signal, giveBackAndEnd);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        takeOver(signal, giveBackAndEnd);
    }
    takeOver(SIGXFSZ, SIG_IGN, 0);
    continued.store(0);
    resized.store(0);
    takeOver(SIGCONT, noteContinued, SA_RESTART);
    takeOver(SIGWINCH, noteResized, SA_RESTART);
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

bool continuedSinceAsked() {
    return continued.exchange(0) != 0;
}

bool resizedSinceAsked() {
    return resized.exchange(0) != 0;
}
