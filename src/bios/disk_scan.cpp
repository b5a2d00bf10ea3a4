#include "bios/disk_scan.h"

#include "flow/program.h"

void scanDisks(Program& program) { (void)program; }
Text decodeAtaString(const Text& raw) { return raw; }
void drawSelectionMark(Program& program, int16_t d) { (void)program, (void)d; }
