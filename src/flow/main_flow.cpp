#include "flow/main_flow.h"

#include "bios/disk_scan.h"
#include "engine/sweeps.h"
#include "flow/program.h"
#include "format/timestamp.h"
#include "operator/disk_list.h"
#include "operator/progress_monitor.h"
#include "operator/selection_menu.h"
#include "operator/start_screen.h"
#include "operator/sweep_screen.h"
#include "report/run_report.h"

namespace {
void setVideoMode(Platform& platform, uint16_t ax, uint16_t bx) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = ax;
    in.bx = bx;
    platform.callBios(videoInterrupt, in, out);
}

void selectTextMode(Platform& platform) {
    setVideoMode(platform, makeWord(video_function::setMode, video_function::colourText80x25), 0);
}
void setBlinking(Platform& platform, bool on) {
    setVideoMode(platform, video_function::setBlinking, on ? 1 : 0);
}

TimestampText timestampNow(Platform& platform) {
    const CalendarDate date = platform.readDate();
    return formatTimestamp(date, platform.readTimeOfDay());
}

// Asks the machine about every chosen disk, each of them even after a
// refusal, so that it can name them all; true when it agrees to every one.
bool machineAgreesToErase(Platform& platform, const DiskTable& table) {
    bool agrees = true;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            agrees =
                platform.mayEraseDisk(static_cast<uint8_t>(table.records[d].driveNumber)) && agrees;
        }
    }
    return agrees;
}

// The erase run, its outcome on screen and its report.
void runErase(Program& program, ProgramOutcome& outcome) {
    Console& console = program.console;
    // The warnings of hidden sectors were for the choice; the rows now
    // hold the run's error and reset messages.
    clearHiddenSectorNotes(console, program.diskTable);
    drawProgressLabels(console);
    program.run.startTimestamp = timestampNow(program.platform);
    startMonitorClock(console, program.clock);

    SweepScreen screen(console, program.clock);
    EraseJob job{program.platform, program.bank,     program.pass,     program.diskTable,
                 program.settings, program.progress, program.blockRun, screen};
    releaseUnchosenDisks(job);
    resetChosenDisks(job);
    program.progress = ByteProgress{runBytes(program.diskTable, program.settings), 0, 0};

    program.run.outcome = runPasses(job);
    outcome.erased = true;
    outcome.aborted = program.run.outcome.aborted;
    outcome.withErrors = chosenDisksHaveErrors(program.diskTable);

    if (outcome.aborted) {
        setColour(console, colour::yellow, colour::black);
        showOperation(console, cp437("Löschoperation durch Benutzer abgebrochen"));
    } else if (outcome.withErrors) {
        // A run with errors must not look like a complete erasure.
        setColour(console, colour::lightRed, colour::black);
        showOperation(console, cp437("Festplatten löschen mit Fehlern beendet"));
    } else {
        // Shown in the colour the progress monitor's time display left.
        showOperation(console, cp437("Festplatten löschen vollständig beendet"));
    }
    program.run.endTimestamp = timestampNow(program.platform);
    playEndTune(console);
    // Asked to end, the program may have no one at the keyboard to answer.
    const ReportMode mode =
        program.platform.stopRequested() ? ReportMode::unattended : ReportMode::ask;
    outcome.report = offerReport(console, program.run, program.settings, program.diskTable, mode);
}
}  // namespace

bool startUp(Program& program) {
    if (!allocatePatternBank(program.platform, program.bank)) {
        program.platform.printMessage(
            "Kehrwerk: nicht genug Arbeitsspeicher fuer die Musterpuffer (8 x 16 KB).");
        return false;
    }
    program.platform.seedRandom(readClock(program.console));
    program.settings = defaultSettings;
    selectTextMode(program.platform);
    setBlinking(program.platform, false);
    setColour(program.console, colour::lightGrey, colour::black);
    clearScreen(program.console);
    drawStartScreen(program.console);
    return true;
}

void findDisks(Program& program) {
    scanDisks(program.platform, program.bank.scanBuffers(), program.diskTable);
    drawDiskList(program.console, program.diskTable);
}

void shutDown(Program& program) {
    setBlinking(program.platform, true);
    setColour(program.console, colour::lightGrey, colour::black);
    clearScreen(program.console);
    printText(program.console, "Kehrwerk-Werkzeug beendet.", true);
}

ProgramOutcome runProgram(Program& program) {
    ProgramOutcome outcome;
    if (!startUp(program)) {
        return outcome;
    }
    outcome.started = true;
    findDisks(program);
    const MenuOutcome choice =
        runSelectionMenu(program.console, program.settings, program.diskTable);
    blankMessageRows(program.console);
    if (choice == MenuOutcome::start) {
        // Much may have happened to a disk while the menu waited.
        if (machineAgreesToErase(program.platform, program.diskTable)) {
            runErase(program, outcome);
        } else {
            outcome.eraseRefused = true;
        }
    }
    shutDown(program);
    return outcome;
}
