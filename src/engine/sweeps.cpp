#include "engine/sweeps.h"

#include "flow/program.h"

void runPasses(Program& program) { (void)program; }
void writeSweep(Program& program) { (void)program; }
void verifySweep(Program& program, int16_t repetition) { (void)program, (void)repetition; }
void showOperation(Program& program) { (void)program; }
