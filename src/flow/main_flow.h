// The program from start-up to shutdown.
#pragma once

struct Program;

// Start-up: pattern bank, random seed, default settings, text mode with
// blinking off, and the start screen. False (after a message outside the
// screen) when the pattern bank's memory cannot be had.
bool startUp(Program& program);

// The disk scan, and the disk list on the start screen.
void findDisks(Program& program);

// Shutdown: blinking on, a cleared screen and the closing message.
void shutDown(Program& program);

// Runs the whole program; returns its exit status.
int runProgram(Program& program);
