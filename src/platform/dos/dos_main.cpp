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

// Status 0 whenever the program started; 1 when it could not (no memory
// for the pattern bank, after its message).
extern "C" int dosMain() {
    machine.start();
    const ProgramOutcome outcome = runProgram(program);
    machine.finish(program.console.row, program.console.column);
    return outcome.started ? 0 : 1;
}
