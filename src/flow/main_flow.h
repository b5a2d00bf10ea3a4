// The program from start-up to shutdown.
#pragma once

#include "report/run_report.h"

struct Program;

// What happened in one program run, for the platform to tell its caller.
struct ProgramOutcome {
    // False: the program could not start (the pattern bank's memory).
    bool started = false;
    // A run took place; false when the menu was left.
    bool erased = false;
    // The operator confirmed the erase, but the machine would not have a
    // chosen disk erased any more: no run took place, nothing was written.
    bool eraseRefused = false;
    bool aborted = false;
    // A chosen disk counted errors.
    bool withErrors = false;
    // Meaningful only after a run.
    ReportOutcome report = ReportOutcome::declined;
};

// Start-up: pattern bank, random seed, default settings, text mode with
// blinking off, and the start screen. False (after a message outside the
// screen) when the pattern bank's memory cannot be had.
bool startUp(Program& program);

// The disk scan, and the disk list on the start screen.
void findDisks(Program& program);

// Shutdown: blinking on, a cleared screen and the closing message.
void shutDown(Program& program);

// Runs the whole program. On a PC its exit status is 0 whenever it started.
ProgramOutcome runProgram(Program& program);
