/*
 * Checks how signals are handled while the program holds the terminal: some only ask it to stop,
 * some give the terminal back and then end it, some are merely noted. Each scenario runs in a
 * forked child, because handlers and pending requests are process-wide and several signals are
 * meant to be fatal. The parent judges by the wait status and, where the terminal is given back,
 * by a byte the callback writes into a pipe.
 */
#include "platform/linux/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace {

// Runs `child` in a child process, so the signals it installs and raises
// touch only that process; returns its wait status.
int inChild(const std::function<int()>& child) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips exit handlers and does not flush stdio buffers inherited from the parent, so
        // test output is not printed twice.
        _exit(child());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Global because the callback takes no arguments; set in the child before the handlers are
// installed.
int givenBackPipe = -1;
void giveBackByWriting() {
    const char mark = 'x';
    // The callback runs inside a signal handler, where only async-signal-safe calls such as write
    // and _exit are allowed.
    if (write(givenBackPipe, &mark, 1) != 1) {
        _exit(2);
    }
}
void giveBackNothing() {}

TEST(TerminalSignals, StopSignalsOnlyAskTheProgramToStop) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        const int status = inChild([signal] {
            installTerminalSignals(giveBackNothing);
            if (stopSignalArrived()) {
                return 1;
            }
            // raise returns after the handler has run, so the request can be asked for at once.
            // The differing exit codes tell which step failed.
            std::raise(signal);
            return stopSignalArrived() ? 0 : 3;
        });
        EXPECT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    }
}

TEST(TerminalSignals, EndingSignalsGiveTheTerminalBackAndStillEndTheProgram) {
    for (int signal : {SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGPROF, SIGRTMIN + 1}) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int status = inChild([signal, &pipeEnds] {
            givenBackPipe = pipeEnds[1];
            installTerminalSignals(giveBackByWriting);
            std::raise(signal);
            // Reached only if the signal was swallowed; the child then exits normally and the
            // WIFSIGNALED check fails.
            return 0;
        });
        // With the child gone, this is the last write end. Were it left open, a read from an empty
        // pipe would block forever instead of returning 0.
        close(pipeEnds[1]);
        char mark = 0;
        EXPECT_EQ(read(pipeEnds[0], &mark, 1), 1) << signal;
        close(pipeEnds[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

// Signals the kernel sends: a timer's SIGALRM, and a fault of the program's
// own, which repeats once the handler has given the terminal back.
TEST(TerminalSignals, SignalsFromTheKernelGiveTheTerminalBackAndEndTheProgram) {
    const struct {
        int signal;
        int (*cause)();
    } cases[] = {
        {SIGALRM,
         [] {
             itimerval soon{};
             // 10000 microseconds, so it fires after 10 ms; the zero interval makes it fire once.
             soon.it_value.tv_usec = 10000;
             setitimer(ITIMER_REAL, &soon, nullptr);
             // A second at most: a swallowed signal ends the child normally.
             for (int i = 0; i < 100; ++i) {
                 usleep(10000);
             }
             return 0;
         }},
        {SIGSEGV,
         [] {
             // The page may only be read, so the store after it faults. volatile keeps the
             // compiler from dropping that store.
             void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile char*>(page) = 1;
             return 0;
         }},
    };
    for (const auto& c : cases) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int status = inChild([&c, &pipeEnds] {
            givenBackPipe = pipeEnds[1];
            installTerminalSignals(giveBackByWriting);
            return c.cause();
        });
        close(pipeEnds[1]);
        char mark = 0;
        EXPECT_EQ(read(pipeEnds[0], &mark, 1), 1) << c.signal;
        close(pipeEnds[0]);
        // Under AddressSanitizer its report ends the program instead.
        const bool endedBySignal = WIFSIGNALED(status) && WTERMSIG(status) == c.signal;
        const bool endedByReport = WIFEXITED(status) && WEXITSTATUS(status) != 0;
        // The exit by report is accepted for SIGSEGV alone; SIGALRM must end the child itself.
        EXPECT_TRUE(endedBySignal || (c.signal == SIGSEGV && endedByReport)) << c.signal;
    }
}

TEST(TerminalSignals, GoingOnAfterAStopAndANewSizeAreNotedOnce) {
    const int status = inChild([] {
        installTerminalSignals(giveBackNothing);
        if (continuedSinceAsked() || resizedSinceAsked()) {
            return 1;
        }
        std::raise(SIGCONT);
        std::raise(SIGWINCH);
        // Asking clears the note: the first call must say yes and the second no.
        if (!continuedSinceAsked() || continuedSinceAsked()) {
            return 2;
        }
        if (!resizedSinceAsked() || resizedSinceAsked()) {
            return 3;
        }
        // Neither signal may count as a request to stop.
        return stopSignalArrived() ? 4 : 0;
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalSignals, FileSizeLimitIsIgnoredAndWhatTheCallerIgnoredStaysIgnored) {
    const int status = inChild([] {
        // Ignored before the handlers are installed, as nohup does with SIGHUP for the program it
        // starts.
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGUSR1, SIG_IGN);
        installTerminalSignals(giveBackNothing);
        // By default this signal would end the child, as would SIGUSR1 below, so getting past both
        // shows that they are ignored.
        std::raise(SIGXFSZ);
        std::raise(SIGUSR1);
        std::raise(SIGHUP);
        if (stopSignalArrived()) {
            return 1;
        }
        restoreSignals();
        struct sigaction action {};
        // A null new action only reads the current one.
        sigaction(SIGXFSZ, nullptr, &action);
        if (action.sa_handler != SIG_DFL) {
            return 2;
        }
        sigaction(SIGHUP, nullptr, &action);
        // Restoring brings back what the caller had set, which for SIGHUP is ignoring and not the
        // default.
        return action.sa_handler == SIG_IGN ? 0 : 3;
    });
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
