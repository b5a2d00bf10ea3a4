/*
 * Draws a run's events on the run screen. The SweepScreen methods first record an error in pages_,
 * then draw it if the disk's page is visible, and finally offer the screen for showing.
 * RunListPages<true>::follow changes the page to the disk at work and rebuilds its error rows from
 * the table's records and the stored notes, so errors on hidden pages are not lost.
 */
#include "operator/sweep_screen.h"

#include "disks/error_register.h"
#include "format/number_format.h"
#include "format/picture.h"

namespace {
constexpr int16_t operationRow = 3;
constexpr int16_t operationColumn = 23;
constexpr int16_t errorColumn = 2;
constexpr int16_t positionDigits = 12;
// The error line fills columns 2 to 44 and its note columns 45 to 54, so a reset message from
// column 56 survives later errors on the same row.
constexpr int16_t resetMessageColumn = 56;

void printCode(Console& console, uint16_t ax) {
    printText(console, formatHexPadded(ax, 4));
    printText(console, "h");
}

void drawTransferNote(Console& console, uint16_t ax) {
    printText(console, "Code=");
    printCode(console, ax);
}

// Ten characters, as many as "Code=" with four digits and "h", so either note fully covers the
// other.
void drawMismatchNote(Console& console) {
    printText(console, "VerifyErr ");
}

void drawResetFailure(Console& console, int16_t d, uint16_t ax) {
    moveCursor(console, errorRow(d), resetMessageColumn);
    setColour(console, colour::yellow, colour::black);
    printText(console, "Reset-Fehler Code=");
    printCode(console, ax);
}

// The table's disk on that drive; -1 when none is.
int16_t diskOfDrive(const DiskTable& table, uint16_t driveNumber) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].driveNumber == driveNumber) {
            return d;
        }
    }
    return -1;
}
}  // namespace

void showOperation(Console& console, const OperationText& operation) {
    moveCursor(console, operationRow, operationColumn);
    printText(console, operation);
    // Wipes what a longer text before it left on the row.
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
        // Only the prefix differs: "un" and the word below make «unvollständig».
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

// The count takes 12 + 11 characters, the position 7 + 12 and the last blank 1, 43 in all. The
// caller must print the note at once, as it relies on the cursor and colour left here.
void drawErrorLine(Console& console, int16_t d, int64_t errorCount, int64_t position) {
    moveCursor(console, errorRow(d), errorColumn);
    setColour(console, colour::lightRed, colour::black);
    printText(console, renderPicture("Anz. Fehler:###########", errorCount));
    printText(console, " @Pos: ");
    printText(console, formatDecimalPadded(position, positionDigits));
    printText(console, " ");
}

void SweepScreen::showOperation(const SweepOperation& operation) {
    // 0 while several disks are swept: their hand-overs name the disk.
    if (operation.driveNumber != 0) {
        pages_.follow(console_, operation.driveNumber, false);
    }
    // Set after the page change, because redrawing error rows leaves other colours behind.
    setColour(console_, operation.kind == SweepKind::write ? colour::brown : colour::green,
              colour::black);
    ::showOperation(console_, operationText(operation));
}

void SweepScreen::showTransferError(int16_t d, int64_t errorCount, int64_t position, uint16_t ax) {
    // Noted even while the disk's page is hidden, since drawErrorRow needs it when the page comes
    // back.
    pages_.noteTransferError(d, ax);
    if (pages_.shows(d)) {
        drawErrorLine(console_, d, errorCount, position);
        drawTransferNote(console_, ax);
    }
    showScreen(console_, ScreenShow::whenDue);
}

void SweepScreen::showVerifyError(int16_t d, int64_t errorCount, int64_t position) {
    pages_.noteMismatch(d);
    if (pages_.shows(d)) {
        drawErrorLine(console_, d, errorCount, position);
        drawMismatchNote(console_);
    }
    showScreen(console_, ScreenShow::whenDue);
}

void SweepScreen::showResetFailure(int16_t d, uint16_t ax) {
    pages_.noteResetFailure(d, ax);
    if (pages_.shows(d)) {
        drawResetFailure(console_, d, ax);
    }
    showScreen(console_, ScreenShow::whenDue);
}

bool SweepScreen::handOver(const HandOver& progress) {
    // Before the monitor, whose colour the end of a complete run keeps.
    pages_.follow(console_, progress.driveNumber, true);
    // The answer is kept until the screen has been shown, so the last update appears even when the
    // run is to stop.
    const bool goOn = updateProgress(console_, clock_, progress);
    // The end of a sweep is seen however long the next one's first blocks
    // take.
    showScreen(console_, progress.sweepEnd ? ScreenShow::now : ScreenShow::whenDue);
    return goOn;
}

// A sweep's beginning passes no hold and changes the page at once; hand-overs pass it. With a page
// drawn at 100.0 s, a hand-over at 101.5 s for a disk elsewhere changes nothing, while one at
// 102.0 s does.
void RunListPages<true>::follow(Console& console, uint16_t driveNumber, bool hold) {
    if (!hasPages(table_)) {
        return;
    }
    const int16_t d = diskOfDrive(table_, driveNumber);
    // Until the first page is drawn here, even a matching page_ does not count as shown.
    if (d < 0 || (pageShown_ && isOnPage(page_, d))) {
        return;
    }
    const float now = readClock(console);
    // A clock that passed midnight since counts as time gone by.
    if (hold && pageShown_ && now >= pageShownAt_ && now - pageShownAt_ < pageHoldSeconds) {
        return;
    }
    page_ = pageOf(d);
    pageShown_ = true;
    pageShownAt_ = now;
    // The list comes first with its third rows blank, then the error rows are filled in; a disk
    // without errors or a failed reset gets nothing more.
    drawDiskList(console, table_, page_, ThirdRows::blank);
    for (int16_t shown = page_.first; shown < table_.diskCount && isOnPage(page_, shown); ++shown) {
        drawErrorRow(console, shown);
    }
}

void RunListPages<true>::drawErrorRow(Console& console, int16_t d) const {
    const DiskRecord& disk = table_.records[d];
    const ErrorRowNote& note = notes_[d];
    // The guard also keeps errorCount - 1 from going below 0; that number belongs to the latest
    // error, and errorSlot turns it into its place in errorPositions.
    if (disk.errorCount > 0) {
        drawErrorLine(console, d, disk.errorCount,
                      disk.errorPositions[errorSlot(disk.errorCount - 1)]);
        if (note.mismatch) {
            drawMismatchNote(console);
        } else {
            drawTransferNote(console, note.transferAx);
        }
    }
    // Independent of the error count: the message has its own column and can stand alone on the
    // row.
    if (note.resetFailed) {
        drawResetFailure(console, d, note.resetAx);
    }
}
