/*
 * Draws the progress screen of a run and takes the operator's wish to abort it. Each update
 * redraws the bars of the current sweep and of the whole run, then works out elapsed time,
 * remaining time and speed from the clock, and last looks at the keyboard. The start time, last
 * clock reading and day offset in the program's progress state carry over from one update to the
 * next, so they must be set before the first one.
 */
#include "console/progress_monitor.h"

#include "console/console.h"
#include "console/picture.h"
#include "console/rounding.h"
#include "console/yes_no_prompt.h"
#include "flow/program.h"

namespace {
inline constexpr int16_t sweepBarRow = 4;
inline constexpr int16_t abortQuestionRow = 5;
inline constexpr int16_t totalBarRow = 7;
inline constexpr int16_t speedRow = 9;
inline constexpr int16_t elapsedRow = 10;
inline constexpr int16_t remainingRow = 11;

inline constexpr int16_t barColumn = 2;
inline constexpr int16_t barCells = 65;
// Half blocks double the resolution: 65 cells give 130 steps.
inline constexpr int16_t halfCellsPerBar = 2 * barCells;
inline constexpr char fullBlock = static_cast<char>(0xDB);
inline constexpr char halfBlock = static_cast<char>(0xDD);

inline constexpr int16_t speedColumn = 64;
inline constexpr int16_t durationColumn = 65;
// Every field of the monitor ends here; nothing is printed beyond it.
inline constexpr int16_t lastFieldColumn = 79;

inline constexpr double bytesPerMegabyte = 1048576.0;
inline constexpr double secondsPerDay = 86400.0;
// A clock that runs back by more than this has passed midnight.
inline constexpr double midnightStep = 10000.0;
// The tenths of a second the time picture shows round up to a whole minute.
inline constexpr float shownAsFullMinute = 59.95f;

void printRepeated(Program& program, char character, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        printBytes(program, &character, 1, false);
    }
}

// A field that would run past column 79 (an overflowing picture) is cut there.
void printFieldWithLineEnd(Program& program, int16_t column, const Text& field) {
    // Both ends count as room: from column 65 to 79 there are 15 cells, just the length of the
    // duration picture.
    const int16_t room = static_cast<int16_t>(lastFieldColumn + 1 - column);
    const std::size_t shown = field.length < room ? field.length : static_cast<std::size_t>(room);
    printBytes(program, field.bytes, shown, true);
}
}  // namespace

// Updates never redraw these labels, so they must be on the screen beforehand. The three magenta
// ones start at different columns but all end at column 63, just left of the values.
void drawProgressLabels(Program& program) {
    setColour(program, colour::lightGrey, colour::black);
    moveCursor(program, 3, 3);
    printText(program, "Aktuelle Operation:", true);
    moveCursor(program, 6, 3);
    printText(program, "Fortschritt gesamt", true);
    setColour(program, colour::magenta, colour::black);
    moveCursor(program, speedRow, 48);
    printText(program, "Geschwindigkeit:", true);
    moveCursor(program, elapsedRow, 46);
    printText(program, "verstrichene Zeit:", true);
    moveCursor(program, remainingRow, 55);
    printText(program, "Restzeit:", true);
}

void drawProgressBar(Program& program, int16_t row, double value, double whole) {
    // Nothing to do counts as done.
    const double ratio = whole > 0 ? value / whole : 1.0;
    double rounded = roundHalfEven(ratio * halfCellsPerBar);
    // Clamping keeps the cell counts below within the bar even when value exceeds whole or is
    // negative; the percentage is not clamped.
    rounded = rounded > halfCellsPerBar ? halfCellsPerBar : (rounded >= 0 ? rounded : 0);
    const int16_t halfCells = static_cast<int16_t>(rounded);
    const int16_t fullCells = static_cast<int16_t>(halfCells / 2);
    const bool withHalf = halfCells % 2 != 0;

    moveCursor(program, row, barColumn);
    setColour(program, colour::brightBackground + colour::white, colour::blue);
    printRepeated(program, fullBlock, fullCells);
    if (withHalf) {
        printRepeated(program, halfBlock, 1);
    }
    // The blanks fill the bar up to 65 cells and wipe what a longer bar left there. At half done,
    // 65 half cells make 32 full blocks, one half block and 32 blanks.
    printBlanks(program, static_cast<int16_t>(barCells - fullCells - (withHalf ? 1 : 0)));
    setColour(program, colour::lightBlue, colour::black);
    printText(program, renderPicture(Text("###.## %"), ratio * 100));
}

// Splits the seconds from the largest unit down, each step working on what the one before left:
// 3725.5 gives 1 h, 2 min and 5.5 s.
void drawDuration(Program& program, int16_t row, float seconds) {
    float hours = static_cast<float>(floorToWhole(static_cast<double>(seconds) / 3600));
    const float rest = static_cast<float>(static_cast<double>(seconds) - hours * 3600.0);
    float minutes = static_cast<float>(floorToWhole(static_cast<double>(rest) / 60));
    float secs = static_cast<float>(static_cast<double>(rest) - minutes * 60.0);
    // The picture would round these seconds to "60.0": show a full minute.
    if (secs >= shownAsFullMinute) {
        secs = 0;
        minutes += 1;
        // The carry can run on into the hours: 3599.97 s splits into 0 h, 59 min, 59.97 s and
        // becomes 1 h, 0 min, 0 s.
        if (minutes >= 60) {
            minutes = 0;
            hours += 1;
        }
    }
    moveCursor(program, row, durationColumn);
    setColour(program, colour::lightCyan, colour::black);
    printFieldWithLineEnd(program, durationColumn,
                          renderPicture(Text("######h##m##.#s"), hours, minutes, secs));
}

void updateProgress(Program& program) {
    ProgressState& progress = program.progress;
    const SweepState& sweep = program.sweep;
    drawProgressBar(program, sweepBarRow, static_cast<double>(sweep.position),
                    static_cast<double>(program.diskTable.records[sweep.currentDisk].sectorCount));
    drawProgressBar(program, totalBarRow, progress.bytesDone, progress.totalBytes);

    const float now = readClock(program);
    // The clock starts again at midnight, so a big step back adds a day. A run begun at 86000 that
    // now reads 100 has taken 100 - 86000 + 86400 = 500 seconds.
    if (now < progress.lastTime - midnightStep) {
        progress.dayOffset = static_cast<float>(progress.dayOffset + secondsPerDay);
    }
    progress.lastTime = now;
    const float elapsedSeconds =
        static_cast<float>(static_cast<double>(now) - progress.startTime + progress.dayOffset);
    drawDuration(program, elapsedRow, elapsedSeconds);
    // Assumes the rest goes at the average rate so far: a quarter done in 60 s leaves 180 s.
    // Before the first byte there is no rate, and the division would be by zero.
    if (progress.bytesDone > 0) {
        const float remaining = static_cast<float>((progress.totalBytes - progress.bytesDone) /
                                                   progress.bytesDone * elapsedSeconds);
        drawDuration(program, remainingRow, remaining);
    }
    if (elapsedSeconds > 0) {
        // Printed in the colour drawDuration left.
        const float speed =
            static_cast<float>(progress.bytesDone / (bytesPerMegabyte * elapsedSeconds));
        moveCursor(program, speedRow, speedColumn);
        printText(program, renderPicture(Text("#######.### MB/s"), speed), true);
    }

    const KeyText k = readKey(program);
    if (isKey(k, key::escape)) {
        // Starts as no, so the run goes on unless the question sets it to yes.
        bool answer = false;
        askYesNo(program, abortQuestionRow, cp437("Löschvorgang abbrechen?"), answer);
        program.run.continueRun = !answer;
        // The time the question was open is no time of the run.
        const float t = readClock(program);
        // Moving the start forward by the length of the pause keeps it out of elapsed time and
        // speed.
        progress.startTime = static_cast<float>(static_cast<double>(t) - now + progress.startTime);
        // Over midnight t - now is a day short: from 86390 to 100 it gives -86290, and the added
        // day makes it the true 110 s. lastTime keeps the reading from before the question, so the
        // next update still sees the step back and raises dayOffset itself.
        if (t < now - midnightStep) {
            progress.startTime = static_cast<float>(progress.startTime + secondsPerDay);
        }
    } else if (!k.empty()) {
        beep(program);
    }
}
