/*
 * Returns at once and leaves the program it is given untouched.
 */
#include "protocol/protocol_file.h"

#include "flow/program.h"

void writeProtocol(Program& program) { (void)program; }
