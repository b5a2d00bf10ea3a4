/*
 * Draws the live figures of a running erase and keeps the clock they are computed from.
 * updateProgress is the step repeated during the run: it draws both bars from the hand-over, turns
 * a clock reading into elapsed seconds, derives the remaining time and the speed from these, and
 * then looks for a key. The caller's MonitorClock carries the state between calls, so
 * startMonitorClock has to set it before the first reading is evaluated. The labels are drawn
 * separately, as updateProgress does not repeat them.
 */
#include "operator/progress_monitor.h"

#include "base/rounding.h"
#include "format/picture.h"
#include "operator/yes_no_prompt.h"

namespace {
inline constexpr int16_t sweepBarRow = 4;
inline constexpr int16_t abortQuestionRow = 5;
inline constexpr int16_t totalBarRow = 7;
inline constexpr int16_t speedRow = 9;
inline constexpr int16_t elapsedRow = 10;
inline constexpr int16_t remainingRow = 11;

inline constexpr int16_t barColumn = 2;
inline constexpr int16_t barCells = 65;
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

void printRepeated(Console& console, char character, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        printBytes(console, &character, 1, false);
    }
}

// A field that would run past column 79 (an overflowing picture) is cut there.
void printFieldWithLineEnd(Console& console, int16_t column, const Text& field) {
    // From column 65 there is room for 15 characters, exactly the width of the picture in
    // drawDuration.
    const int16_t room = static_cast<int16_t>(lastFieldColumn + 1 - column);
    const std::size_t shown = field.length < room ? field.length : static_cast<std::size_t>(room);
    printBytes(console, field.bytes, shown, true);
}

double ratioOf(double value, double whole) {
    // Nothing to do counts as done.
    return whole > 0 ? value / whole : 1.0;
}
}  // namespace

// The three labels on the right all end at column 63, just before the values at columns 64 and 65.
void drawProgressLabels(Console& console) {
    setColour(console, colour::lightGrey, colour::black);
    moveCursor(console, 3, 3);
    printText(console, "Aktuelle Operation:", true);
    moveCursor(console, 6, 3);
    printText(console, "Fortschritt gesamt", true);
    setColour(console, colour::magenta, colour::black);
    moveCursor(console, speedRow, 48);
    printText(console, "Geschwindigkeit:", true);
    moveCursor(console, elapsedRow, 46);
    printText(console, "verstrichene Zeit:", true);
    moveCursor(console, remainingRow, 55);
    printText(console, "Restzeit:", true);
}

Text percentText(double value, double whole) {
    return renderPicture(Text("###.## %"), ratioOf(value, whole) * 100);
}

// The seconds must not be 0, as they are part of the divisor; updateProgress checks this first.
// 104857600 bytes in 10 seconds give 10.000 MB/s.
Text speedText(double bytes, float seconds) {
    const float speed = static_cast<float>(bytes / (bytesPerMegabyte * seconds));
    return renderPicture(Text("#######.### MB/s"), speed);
}

float elapsedRunSeconds(MonitorClock& clock, float now) {
    // With a start of 86000, a last reading of 86390 and now 10, the day offset becomes 86400 and
    // the result is 10 - 86000 + 86400 = 410 seconds. A smaller step back adds no day.
    if (now < clock.lastTime - midnightStep) {
        clock.dayOffset = static_cast<float>(clock.dayOffset + secondsPerDay);
    }
    clock.lastTime = now;
    return static_cast<float>(static_cast<double>(now) - clock.startTime + clock.dayOffset);
}

void drawProgressBar(Console& console, int16_t row, double value, double whole) {
    const double ratio = ratioOf(value, whole);
    double rounded = roundHalfEven(ratio * halfCellsPerBar);
    // The limits keep the blocks inside the bar and the count of blanks from going negative.
    rounded = rounded > halfCellsPerBar ? halfCellsPerBar : (rounded >= 0 ? rounded : 0);
    // Half done is 65 half cells: 32 full blocks, one half block and 32 blanks, together the 65
    // columns.
    const int16_t halfCells = static_cast<int16_t>(rounded);
    const int16_t fullCells = static_cast<int16_t>(halfCells / 2);
    const bool withHalf = halfCells % 2 != 0;

    moveCursor(console, row, barColumn);
    setColour(console, colour::brightBackground + colour::white, colour::blue);
    printRepeated(console, fullBlock, fullCells);
    if (withHalf) {
        printRepeated(console, halfBlock, 1);
    }
    printBlanks(console, static_cast<int16_t>(barCells - fullCells - (withHalf ? 1 : 0)));
    setColour(console, colour::lightBlue, colour::black);
    printText(console, percentText(value, whole));
}

void drawDuration(Console& console, int16_t row, float seconds) {
    float hours = static_cast<float>(floorToWhole(static_cast<double>(seconds) / 3600));
    const float rest = static_cast<float>(static_cast<double>(seconds) - hours * 3600.0);
    float minutes = static_cast<float>(floorToWhole(static_cast<double>(rest) / 60));
    float secs = static_cast<float>(static_cast<double>(rest) - minutes * 60.0);
    // The picture would round these seconds to "60.0": show a full minute.
    if (secs >= shownAsFullMinute) {
        secs = 0;
        minutes += 1;
        // The carry can run on into the hours: 3599.97 seconds split into 59 minutes and 59.97
        // seconds and are shown as 1 hour, 0 minutes and 0.0 seconds.
        if (minutes >= 60) {
            minutes = 0;
            hours += 1;
        }
    }
    moveCursor(console, row, durationColumn);
    setColour(console, colour::lightCyan, colour::black);
    printFieldWithLineEnd(console, durationColumn,
                          renderPicture(Text("######h##m##.#s"), hours, minutes, secs));
}

void startMonitorClock(Console& console, MonitorClock& clock) {
    const float start = readClock(console);
    clock.startTime = start;
    clock.lastTime = start;
    clock.dayOffset = 0;
}

bool updateProgress(Console& console, MonitorClock& clock, const HandOver& progress) {
    drawProgressBar(console, sweepBarRow, static_cast<double>(progress.position),
                    static_cast<double>(progress.sectorCount));
    drawProgressBar(console, totalBarRow, progress.bytesDone, progress.totalBytes);

    const float now = readClock(console);
    const float elapsedSeconds = elapsedRunSeconds(clock, now);
    drawDuration(console, elapsedRow, elapsedSeconds);
    // The estimate takes the average speed so far: 25 of 100 bytes in 60 seconds leave 75 / 25 *
    // 60 = 180 seconds. Before the first byte there is nothing to divide by, and the row stays as
    // it is.
    if (progress.bytesDone > 0) {
        const float remaining = static_cast<float>((progress.totalBytes - progress.bytesDone) /
                                                   progress.bytesDone * elapsedSeconds);
        drawDuration(console, remainingRow, remaining);
    }
    if (elapsedSeconds > 0) {
        // Printed in the colour drawDuration left.
        moveCursor(console, speedRow, speedColumn);
        printText(console, speedText(progress.bytesDone, elapsedSeconds), true);
    }

    const KeyText k = readKeyEscFirst(console);
    if (isKey(k, key::escape)) {
        bool answer = false;
        askYesNo(console, abortQuestionRow, cp437("Löschvorgang abbrechen?"), answer, true);
        // The time the question was open is no time of the run.
        const float t = readClock(console);
        // Moving the start by the wait keeps it out of the elapsed time: asked at 1000 and
        // answered at 1030, a start of 400 becomes 430.
        clock.startTime = static_cast<float>(static_cast<double>(t) - now + clock.startTime);
        // If midnight passed during the question, t - now is a day short, which is made up here.
        // lastTime still holds the reading from before the question, so the next elapsedRunSeconds
        // sees the drop as well and adds its day offset; both corrections are needed.
        if (t < now - midnightStep) {
            clock.startTime = static_cast<float>(clock.startTime + secondsPerDay);
        }
        return !answer;
    }
    if (!k.empty()) {
        beep(console);
    }
    return true;
}
