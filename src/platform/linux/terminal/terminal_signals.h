// How the program answers signals while it holds the terminal.
#pragma once

// Installs the program's signal handlers, remembering what each signal did
// before; `giveBackTerminal` must be safe to call from a signal handler.
// - SIGTERM, SIGHUP, SIGINT and SIGQUIT only set the stop request: the
//   program then ends the run as an abort and writes its report.
// - Every other signal that would end the program (a crash, SIGPIPE,
//   SIGALRM, SIGUSR1, ...) first gives the terminal back, then does what it
//   did before.
// - SIGXFSZ is ignored, so a write past the file size limit fails as a write
//   error instead of ending the program.
// - SIGCONT (the program goes on after SIGSTOP or SIGTSTP) and SIGWINCH (the
//   terminal's size changed) are noted for the terminal to look at.
// A signal that was ignored when the program started stays ignored.
void installTerminalSignals(void (*giveBackTerminal)());

// Puts back what every signal did before installTerminalSignals().
void restoreSignals();

// True once a stop signal arrived.
bool stopSignalArrived();

// True when the program went on after a stop since the last call.
bool continuedSinceAsked();

// True when the terminal's size changed since the last call.
bool resizedSinceAsked();
