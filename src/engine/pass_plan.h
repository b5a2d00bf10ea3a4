// Which data each pass writes, prepared in the pattern bank.
#pragma once

#include <cstdint>

struct Program;

// Allocates the eight pattern buffers and the BIOS buffers in conventional
// memory. False when the memory cannot be had.
bool allocatePatternBank(Program& program);

// Prepares pass `pass.passNumber` of `settings.passCount`: label, name,
// buffers 0..6 and, unless it is a complement pass, a new block sequence.
void preparePass(Program& program);
