// The report of a run, appended to KEHRWERK.LOG on request.
#pragma once

struct Program;

void writeProtocol(Program& program);
