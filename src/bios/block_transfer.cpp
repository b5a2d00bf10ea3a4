#include "bios/block_transfer.h"

#include "flow/program.h"

void transferBlock(Program& program) { (void)program; }
void resetDisk(Program& program, int16_t d) { (void)program, (void)d; }
