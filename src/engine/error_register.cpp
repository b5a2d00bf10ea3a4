#include "engine/error_register.h"

#include "flow/program.h"

void recordDiskError(Program& program) { (void)program; }
