#include "flow/main_flow.h"

#include "bios/block_transfer.h"
#include "bios/disk_scan.h"
#include "console/console.h"
#include "console/progress_monitor.h"
#include "console/selection_menu.h"
#include "console/timestamp.h"
#include "engine/pass_plan.h"
#include "engine/sweeps.h"
#include "flow/program.h"
#include "protocol/protocol_file.h"

namespace {
void setVideoMode(Program& program, uint16_t ax, uint16_t bx) {
    BiosRegisters in;
    BiosRegisters out;
    in.ax = ax;
    in.bx = bx;
    program.platform.callBios(videoInterrupt, in, out);
}

// 80x25 colour text.
void selectTextMode(Program& program) {
    setVideoMode(program, 0x0003, 0);
}
// Int 10h AX=1003h: BX=0 lets attribute bit 7 select bright backgrounds.
void setBlinking(Program& program, bool on) {
    setVideoMode(program, 0x1003, on ? 1 : 0);
}

void drawStartScreen(Program& program) {
    setColour(program, colour::lightGrey, colour::black);
    printText(program, "Kehrwerk ");
    printText(program, programVersion);
    printText(program, cp437(" - Festplatten vollständig überschreiben"), true);
    printText(program, "", true);
    printText(program, cp437("Auswahl der Optionen mittels Pfeiltasten, Werte ändern mit +/-"),
              true);
    setColour(program, colour::lightMagenta, colour::black);
    printText(program,
              cp437("Falls die unten angezeigte Diskgrösse nicht stimmt, bitte BIOS updaten"),
              true);
    printText(program,
              cp437("oder die zu löschende(n) Festplatte(n) an moderneres Mainboard anschliessen"),
              true);
    for (int16_t row = 6; row <= 8; ++row) {
        printText(program, "", true);
    }
    setColour(program, colour::lightGrey, colour::black);
    printText(program, cp437("  Anzahl Schreibvorgänge total:"), true);
    printText(program, cp437("  davon zu Beginn ohne Prüfen:"), true);
    printText(program, "  Anzahl Verifikationen pro Schreibvorgang:", true);
    printText(program, "  ");
    setColour(program, colour::brightBackground + colour::red, colour::lightGrey);
    printText(program, " Start! ");
    moveCursor(program, 13, 3);
    setColour(program, colour::magenta, colour::black);
    printText(program,
              cp437("Disk      Modus       #Sektoren Byt./Sekt. C/H/S          Kapazität Firmware"),
              true);
}

void blankMessageRows(Program& program) {
    setColour(program, colour::lightGrey, colour::black);
    for (int16_t row = 3; row <= 5; ++row) {
        moveCursor(program, row, 1);
        printBlanks(program, screenColumns - 1);
    }
}

void runErase(Program& program) {
    drawProgressLabels(program);
    program.run.startTimestamp = formatTimestamp(program);
    const float start = readClock(program);
    program.progress.startTime = start;
    program.progress.lastTime = start;
    program.progress.dayOffset = 0;
    program.run.continueRun = true;
    program.progress.totalBytes = 0;

    DiskTable& table = program.diskTable;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            resetDisk(program, d);
        }
    }
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        if (disk.selected) {
            program.progress.totalBytes += diskBytes(disk);
        }
    }
    const EraseSettings& settings = program.settings;
    // One write sweep per pass and verifyCount verify sweeps per verified
    // pass: at most 1000 within the menu's limits.
    const int16_t passFactor = static_cast<int16_t>(
        (settings.passCount - settings.unverifiedPasses) * settings.verifyCount +
        settings.passCount);
    program.progress.totalBytes *= passFactor;
    program.progress.bytesBase = 0;

    runPasses(program);

    if (program.run.continueRun) {
        // Shown in the colour the progress monitor's time display left.
        program.run.currentOperation = cp437("Festplatten löschen vollständig beendet");
    } else {
        program.run.abortedOperation = program.run.currentOperation;
        program.run.currentOperation = cp437("Löschoperation durch Benutzer abgebrochen");
        setColour(program, colour::yellow, colour::black);
    }
    showOperation(program);
    program.run.endTimestamp = formatTimestamp(program);
    playEndTune(program);
    writeProtocol(program);
}
}  // namespace

bool startUp(Program& program) {
    if (!allocatePatternBank(program)) {
        program.platform.printMessage(
            "Kehrwerk: nicht genug Arbeitsspeicher fuer die Musterpuffer (8 x 16 KB).");
        return false;
    }
    program.platform.seedRandom(readClock(program));
    program.settings = defaultSettings;
    selectTextMode(program);
    setBlinking(program, false);
    setColour(program, colour::lightGrey, colour::black);
    clearScreen(program);
    drawStartScreen(program);
    return true;
}

void shutDown(Program& program) {
    setBlinking(program, true);
    setColour(program, colour::lightGrey, colour::black);
    clearScreen(program);
    printText(program, "Kehrwerk-Werkzeug beendet.", true);
}

int runProgram(Program& program) {
    if (!startUp(program)) {
        return 1;
    }
    scanDisks(program);
    const MenuOutcome outcome = runSelectionMenu(program);
    blankMessageRows(program);
    if (outcome == MenuOutcome::start) {
        runErase(program);
    }
    shutDown(program);
    return 0;
}
