#include "operator/sweep_screen.h"

#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_list.h"

namespace {
constexpr int16_t operationRow = 3;
constexpr int16_t operationColumn = 23;
constexpr int16_t errorColumn = 2;
constexpr int16_t positionDigits = 12;
constexpr int16_t resetMessageColumn = 56;

void printCode(Console& console, uint16_t ax) {
    printText(console, formatHexPadded(ax, 4));
    printText(console, "h");
}
}  // namespace

void showOperation(Console& console, const OperationText& operation) {
    moveCursor(console, operationRow, operationColumn);
    printText(console, operation);
    printBlanks(console, static_cast<int16_t>(operationColumns - operation.length));
}

OperationText runEndText(RunEnd end) {
    if (end == RunEnd::aborted) {
        return cp437("Löschoperation durch Benutzer abgebrochen");
    }
    OperationText text = cp437("Festplatten löschen ");
    if (end == RunEnd::withErrors) {
        text.append("mit Fehlern");
    } else {
        if (end == RunEnd::incomplete) {
            text.append("un");
        }
        text.append(cp437("vollständig"));
    }
    return text.append(" beendet");
}

void showRunEnd(Console& console, RunEnd end) {
    if (end == RunEnd::aborted) {
        setColour(console, colour::yellow, colour::black);
    } else if (end == RunEnd::withErrors || end == RunEnd::incomplete) {
        setColour(console, colour::lightRed, colour::black);
    }
    showOperation(console, runEndText(end));
}

void drawErrorLine(Console& console, int16_t d, int64_t errorCount, int64_t position) {
    moveCursor(console, errorRow(d), errorColumn);
    setColour(console, colour::lightRed, colour::black);
    printText(console, renderPicture("Anz. Fehler:###########", errorCount));
    printText(console, " @Pos: ");
    printText(console, formatDecimalPadded(position, positionDigits));
    printText(console, " ");
}

void SweepScreen::showOperation(const SweepOperation& operation) {
    setColour(console_, operation.kind == SweepKind::write ? colour::brown : colour::green,
              colour::black);
    ::showOperation(console_, operationText(operation));
}

void SweepScreen::showTransferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) {
    drawErrorLine(console_, d, errorCount, position);
    printText(console_, "Code=");
    printCode(console_, ax);
    showScreen(console_, ScreenShow::whenDue);
}

void SweepScreen::showVerifyError(int16_t d, int64_t errorCount, int64_t position) {
    drawErrorLine(console_, d, errorCount, position);
    printText(console_, "VerifyErr ");
    showScreen(console_, ScreenShow::whenDue);
}

void SweepScreen::showResetFailure(int16_t d, uint16_t ax) {
    moveCursor(console_, errorRow(d), resetMessageColumn);
    setColour(console_, colour::yellow, colour::black);
    printText(console_, "Reset-Fehler Code=");
    printCode(console_, ax);
    showScreen(console_, ScreenShow::whenDue);
}

bool SweepScreen::handOver(const HandOver& progress) {
    const bool goOn = updateProgress(console_, clock_, progress);
    // The end of a sweep is seen however long the next one's first blocks
    // take.
    showScreen(console_, progress.sweepEnd ? ScreenShow::now : ScreenShow::whenDue);
    return goOn;
}
