// KEHRWERK.COM: the program on a PC under DOS. The start-up code calls
// dosMain once the segment, the stack, .bss and the constructors are ready,
// and ends the program with its result as the exit status (int 21h AH=4Ch).
#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/dos/dos_platform.h"

namespace {
// The machine and the program's records live in .bss for the whole run.
DosPlatform machine;
Program program(machine);
}  // namespace

// The errorlevel: 0 after a complete run or the menu left, 1 when the
// program could not start (no memory for the pattern bank, after its
// message), 3 after a run with errors, 4 after an abort, 5 when the report
// was not written.
extern "C" int dosMain() {
    machine.start();
    const ProgramOutcome outcome = runProgram(program);
    machine.finish(program.console.row, program.console.column);
    return exitStatusOf(outcome);
}
