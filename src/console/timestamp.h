// The date and time of a call, as "03.01.2005, 09:05:07Uhr".
#pragma once

#include "flow/run_state.h"

struct Program;

TimestampText formatTimestamp(Program& program);
