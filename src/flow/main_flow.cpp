/*
 * Takes one program run from the pattern bank's memory to the closing message and ranks what
 * happened as an exit status. runProgram leads: start-up, disk scan, the choice by menu or by
 * plan, a last question to the machine about the chosen disks, and only then the erase run. The
 * disk table in Program carries the choice from step to step, and after the run the outcome's
 * flags are read from it. The functions that take a ProgramPlan by reference only set pointers in
 * it, so they must be called before runProgram.
 */
#include "flow/main_flow.h"

#include "bios/disk_scan.h"
#include "engine/block_by_block.h"
#include "engine/sweeps.h"
#include "engine/sweeps_together.h"
#include "flow/program.h"
#include "format/timestamp.h"
#include "operator/disk_list.h"
#include "operator/progress_monitor.h"
#include "operator/selection_menu.h"
#include "operator/start_screen.h"
#include "operator/sweep_screen.h"
#include "report/run_report.h"

namespace {
void setVideoMode(Machine& machine, uint16_t ax, uint16_t bx) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = ax;
    in.bx = bx;
    machine.callBios(videoInterrupt, in, out);
}

void selectTextMode(Machine& machine) {
    // The function goes into the high byte (AH) and the mode into the low one (AL). This call has
    // no use for BX, hence the 0.
    setVideoMode(machine, makeWord(video_function::setMode, video_function::colourText80x25), 0);
}
void setBlinking(Machine& machine, bool on) {
    setVideoMode(machine, video_function::setBlinking, on ? 1 : 0);
}

TimestampText timestampNow(Machine& machine) {
    const CalendarDate date = machine.readDate();
    return formatTimestamp(date, machine.readTimeOfDay());
}

// Asks the machine about every chosen disk, each of them even after a
// refusal, so that it can name them all; true when it agrees to every one.
bool machineAgreesToErase(DiskControl& disks, const DiskTable& table) {
    bool agrees = true;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            const auto drive = static_cast<uint8_t>(table.records[d].driveNumber);
            // The veto stands to the left of &&, so it is asked even when `agrees` is already
            // false. Turned round, the first refusal would cut off the questions about the disks
            // after it.
            agrees = disks.eraseVeto(drive) == DiskVeto::none && agrees;
        }
    }
    return agrees;
}

// What the drives offer of their own erase, in the records and on the list.
[[maybe_unused]] void readSanitizeOffers(Program&, const SanitizePlan<false>&) {}
// The type of the plan's `sanitize` member selects the overload at compile time. The pointers stay
// null until sanitizeBeforePasses sets them, and then the list keeps the form the scan gave it.
[[maybe_unused]] void readSanitizeOffers(Program& program, const SanitizePlan<true>& plan) {
    if (plan.readOffers != nullptr && plan.drives != nullptr) {
        plan.readOffers(program, *plan.drives);
    }
}

// The drives' own erase before the passes; true when the run is to stop
// before them.
[[maybe_unused]] bool sanitizeStopsRun(Program&, const ProgramPlan&, const SanitizePlan<false>&) {
    return false;
}
[[maybe_unused]] bool sanitizeStopsRun(Program& program, const ProgramPlan& plan,
                                       const SanitizePlan<true>& sanitize) {
    // A null phase, as for a request of none, counts as "do not stop", and the passes follow as
    // usual.
    return sanitize.phase != nullptr && sanitize.phase(program, plan);
}

// The erase run, its outcome on screen and its report.
void runErase(Program& program, const ProgramPlan& plan, ProgramOutcome& outcome) {
    Console& console = program.console;
    const MachinePorts& ports = program.ports;
    // The warnings of hidden sectors were for the choice; the rows now
    // hold the run's error and reset messages.
    clearHiddenSectorNotes(console, program.diskTable);
    drawProgressLabels(console);
    program.run.startTimestamp = timestampNow(ports.machine);
    startMonitorClock(console, program.clock);

    SweepScreen screen(console, program.clock, program.diskTable);
    // The screen is built in either case but used only without lines. The cast gives both branches
    // the type RunOperator&, which the conditional needs.
    RunOperator& runOperator =
        plan.lines != nullptr ? *plan.lines : static_cast<RunOperator&>(screen);
    releaseUnchosenDisks(ports.disks, program.diskTable);
    resetChosenDisks(ports.machine, runOperator, program.diskTable);

    // When this stops the run, the phase has already stored its own aborted outcome in
    // program.run. The lines below therefore read a valid outcome although runPasses was never
    // called.
    if (!sanitizeStopsRun(program, plan, plan.sanitize)) {
        BlockByBlock blocks(ports.machine, runOperator, program.bank, program.diskTable);
        const SweepTools tools{ports.machine,    ports.disks, runOperator, program.bank,
                               program.blockRun, blocks,      plan.journal};
        program.run.outcome = runPasses(tools, program.pass, program.diskTable, program.settings,
                                        program.progress, plan.sweepPhase);
    }
    // Set for an aborted run too: it says that a run took place, not that it finished.
    outcome.erased = true;
    outcome.aborted = program.run.outcome.aborted;
    outcome.withErrors = chosenDisksHaveErrors(program.diskTable);
    outcome.diskNotErased = chosenDiskNotErased(program.diskTable);
    outcome.sectorsLeft = erasedDisksKeepSectors(program.diskTable);

    // The first condition that holds names the end, in the same order as exitStatusOf. With one
    // disk vetoed and another with errors, the screen says incomplete and the status is that of a
    // refused disk.
    const RunEnd end = outcome.aborted         ? RunEnd::aborted
                       : outcome.diskNotErased ? RunEnd::incomplete
                       : outcome.withErrors    ? RunEnd::withErrors
                                               : RunEnd::complete;
    showRunEnd(console, end);
    if (plan.lines != nullptr) {
        printLine(console, runEndText(end));
    }
    // Taken before the tune and the question about the report, so that neither the music nor the
    // wait for an answer counts as run time.
    program.run.endTimestamp = timestampNow(ports.machine);
    playEndTune(console);
    // Unattended, or asked to end, the program may have no one at the
    // keyboard to answer.
    const bool noOneToAsk =
        plan.unattended || plan.lines != nullptr || ports.machine.stopRequested();
    if (plan.report.path == nullptr) {
        outcome.report = ReportOutcome::noPlace;
        return;
    }
    RunReport report(ports.files, plan.report.path, program.run, program.settings,
                     program.diskTable);
    outcome.report = offerReport(
        console, report, noOneToAsk ? ReportMode::unattended : ReportMode::ask, plan.report);
}

// Chooses the plan's drives and takes its settings, as the menu would have
// shown them; false when the plan cannot be followed.
bool followPlan(Program& program, const ProgramPlan& plan) {
    DiskTable& table = program.diskTable;
    // The upper bound also protects the arrays: `chosen` and plan.drives both hold maxDisks
    // entries.
    if (!settingsInRange(plan.settings) || plan.driveCount < 1 || plan.driveCount > maxDisks) {
        return false;
    }
    // Every drive is looked up before anything is changed. If 80h is listed and 83h is not, the
    // plan is refused with 80h still unmarked and the settings as they were. A drive named twice
    // yields the same index twice and is merely marked again.
    int16_t chosen[maxDisks] = {};
    for (int16_t i = 0; i < plan.driveCount; ++i) {
        chosen[i] = -1;
        for (int16_t d = 0; d < table.diskCount; ++d) {
            if (table.records[d].driveNumber == plan.drives[i] &&
                hasErasableSectorSize(table.records[d])) {
                chosen[i] = d;
            }
        }
        if (chosen[i] < 0) {
            return false;
        }
    }
    // The three draw calls read program.settings, so it must be set before them.
    program.settings = plan.settings;
    drawPassCount(program.console, program.settings);
    drawUnverifiedPasses(program.console, program.settings);
    drawVerifyCount(program.console, program.settings);
    for (int16_t i = 0; i < plan.driveCount; ++i) {
        table.records[chosen[i]].selected = true;
        // The list shows its first page.
        if (isOnPage(ListPage{}, chosen[i])) {
            drawSelectionMark(program.console, table, chosen[i]);
        }
    }
    return true;
}
}  // namespace

bool startUp(Program& program) {
    // Comes first because it can fail: the screen is still untouched, and the message goes
    // straight to the terminal. The eight buffers of 16 KB take 128 KB together.
    if (!allocatePatternBank(program.ports.machine, program.bank)) {
        program.ports.terminal.printMessage(
            "Kehrwerk: nicht genug Arbeitsspeicher fuer die Musterpuffer (8 x 16 KB).");
        return false;
    }
    program.ports.machine.seedRandom(readClock(program.console));
    program.settings = defaultSettings;
    selectTextMode(program.ports.machine);
    // Must follow the mode change, since setting a video mode turns blinking on again.
    setBlinking(program.ports.machine, false);
    setColour(program.console, colour::lightGrey, colour::black);
    clearScreen(program.console);
    drawStartScreen(program.console);
    return true;
}

// Needs startUp to have succeeded: the scan borrows its buffers from the pattern bank, and the
// list is drawn onto the start screen.
void findDisks(Program& program) {
    scanDisks(program.ports.machine, program.ports.disks, program.bank.scanBuffers(),
              program.diskTable);
    drawDiskList(program.console, program.diskTable, ListPage{});
}

void shutDown(Program& program) {
    setBlinking(program.ports.machine, true);
    setColour(program.console, colour::lightGrey, colour::black);
    clearScreen(program.console);
    printText(program.console, "Kehrwerk-Werkzeug beendet.", true);
}

void sweepDisksTogether(ProgramPlan& plan) {
    plan.sweepPhase = sweepTogether;
}

// Gives the same plan before or after sweepDisksTogether. Called first, it sets the journal
// variant, which sweepTogether then replaces while the journal pointer stays; called second, it
// finds sweepTogether and leaves it alone.
void keepJournal(ProgramPlan& plan, SweepJournal& journal) {
    plan.journal = &journal;
    // Sweeping together tells the journal as it is.
    if (plan.sweepPhase == sweepInTurn) {
        plan.sweepPhase = sweepInTurnWithJournal;
    }
}

// The first test that matches decides, so the order of the tests is the ranking: an aborted run
// with errors gives 4, not 3. Leaving the menu without a start sets none of the flags tested after
// `started` and ends as complete.
int exitStatusOf(const ProgramOutcome& outcome) {
    if (!outcome.started) {
        return exit_status::cannotStart;
    }
    if (outcome.aborted) {
        return exit_status::aborted;
    }
    if (outcome.planRefused || outcome.eraseRefused || outcome.diskNotErased ||
        outcome.diskNotOffered) {
        return exit_status::refusedDisk;
    }
    if (outcome.withErrors || outcome.flushFailed) {
        return exit_status::runWithErrors;
    }
    if (outcome.sectorsLeft) {
        return exit_status::sectorsLeft;
    }
    // A report that was declined or had no place does not change the status; only notWritten does.
    if (outcome.erased && outcome.report == ReportOutcome::notWritten) {
        return exit_status::reportNotWritten;
    }
    return exit_status::complete;
}

ProgramOutcome runProgram(Program& program, const ProgramPlan& plan) {
    ProgramOutcome outcome;
    if (!startUp(program)) {
        // The outcome still has started = false, which becomes cannotStart. shutDown is not needed
        // here, as startUp fails before it changes the screen.
        return outcome;
    }
    outcome.started = true;
    if (plan.report.path == nullptr) {
        drawNoReportNote(program.console);
    }
    findDisks(program);
    // Has to follow the scan, whose records it fills, and precede the menu, so that the operator
    // chooses with the offers in view.
    readSanitizeOffers(program, plan.sanitize);
    bool start = false;
    if (plan.unattended) {
        start = followPlan(program, plan);
        outcome.planRefused = !start;
    } else {
        start = runSelectionMenu(program.console, program.settings, program.diskTable) ==
                MenuOutcome::start;
    }
    blankMessageRows(program.console);
    if (start) {
        // Much may have happened to a disk while the menu waited.
        if (machineAgreesToErase(program.ports.disks, program.diskTable)) {
            runErase(program, plan, outcome);
        } else {
            // One refusal keeps the whole run from starting, even for the chosen disks the machine
            // agreed to.
            outcome.eraseRefused = true;
        }
    }
    shutDown(program);
    return outcome;
}
