#include "console/console.h"

#include "flow/program.h"

namespace {
inline constexpr uint8_t blank = 0x20;

uint8_t currentAttribute(const ConsoleState& console) {
    return attributeOf(console.foreground, console.background);
}

// The layouts keep every text within the screen; a line end on the last row
// stays on it, so the console never needs to scroll.
void lineEnd(ConsoleState& console) {
    console.column = 1;
    if (console.row < screenRows) {
        ++console.row;
    }
}
}  // namespace

void clearScreen(Program& program) {
    const uint8_t attribute = currentAttribute(program.console);
    for (int16_t row = 1; row <= screenRows; ++row) {
        for (int16_t column = 1; column <= screenColumns; ++column) {
            program.platform.putCell(row, column, blank, attribute);
        }
    }
    program.console.row = 1;
    program.console.column = 1;
}

void setColour(Program& program, int16_t foreground) {
    program.console.foreground = foreground;
}

void setColour(Program& program, int16_t foreground, int16_t background) {
    program.console.foreground = foreground;
    program.console.background = background;
}

void moveCursor(Program& program, int16_t row, int16_t column) {
    program.console.row = row;
    program.console.column = column;
}

void moveCursor(Program& program, int16_t column) {
    program.console.column = column;
}

void printBytes(Program& program, const char* bytes, std::size_t length, bool withLineEnd) {
    ConsoleState& console = program.console;
    const uint8_t attribute = currentAttribute(console);
    for (std::size_t i = 0; i < length; ++i) {
        // Output past column 80 is cut rather than wrapped: only an
        // overflowing picture could get there, and it must not scroll.
        if (console.column <= screenColumns) {
            program.platform.putCell(console.row, console.column, static_cast<uint8_t>(bytes[i]),
                                     attribute);
        }
        ++console.column;
    }
    if (console.column > screenColumns + 1) {
        console.column = screenColumns + 1;
    }
    if (withLineEnd) {
        lineEnd(console);
    }
}

void printBlanks(Program& program, int16_t count, bool withLineEnd) {
    static constexpr char blanks[] =
        "                                        "
        "                                        ";
    const int16_t available = static_cast<int16_t>(sizeof blanks - 1);
    const int16_t shown = count < 0 ? 0 : (count > available ? available : count);
    printBytes(program, blanks, static_cast<std::size_t>(shown), withLineEnd);
}

KeyText readKey(Program& program) {
    return program.platform.pollKey();
}

KeyText waitForKey(Program& program) {
    KeyText k;
    do {
        k = readKey(program);
    } while (k.empty());
    return k;
}

void playTone(Program& program, int16_t frequency, float ticks) {
    program.platform.playTone(frequency, ticks);
}

void beep(Program& program) {
    playTone(program, 800, 1.0f);
}

void playEndTune(Program& program) {
    // Eighth notes at 172 quarter notes per minute, sounding for the first
    // seven eighths of their length (the "o3l8t172f#a>d" of a music string).
    constexpr float ticksPerSecond = 18.2f;
    constexpr float noteTicks = 60.0f / 172.0f / 2.0f * ticksPerSecond;
    constexpr float soundTicks = noteTicks * 7.0f / 8.0f;
    constexpr float restTicks = noteTicks - soundTicks;
    constexpr int16_t notes[] = {740, 880, 1175};
    for (int16_t frequency : notes) {
        playTone(program, frequency, soundTicks);
        playTone(program, 0, restTicks);
    }
}

float readClock(Program& program) {
    return program.platform.readClockSeconds();
}
