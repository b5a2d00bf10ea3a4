#include "console/console.h"

namespace {
inline constexpr uint8_t blank = 0x20;

uint8_t currentAttribute(const Console& console) {
    return attributeOf(console.foreground, console.background);
}

// The layouts keep every text within the screen; a line end on the last row
// stays on it, so the console never needs to scroll.
void lineEnd(Console& console) {
    console.column = 1;
    if (console.row < screenRows) {
        ++console.row;
    }
}

void keepTypedKey(TypedKeys& typed, const KeyText& k) {
    if (typed.count == TypedKeys::capacity) {
        if (!isKey(k, key::escape)) {
            return;
        }
        typed.count = 0;
    }
    typed.keys[(typed.first + typed.count++) & TypedKeys::placeMask] = k;
}
}  // namespace

void clearScreen(Console& console) {
    const uint8_t attribute = currentAttribute(console);
    for (int16_t row = 1; row <= screenRows; ++row) {
        for (int16_t column = 1; column <= screenColumns; ++column) {
            console.terminal.putCell(row, column, blank, attribute);
        }
    }
    console.row = 1;
    console.column = 1;
}

void setColour(Console& console, int16_t foreground) {
    console.foreground = foreground;
}

void setColour(Console& console, int16_t foreground, int16_t background) {
    console.foreground = foreground;
    console.background = background;
}

void moveCursor(Console& console, int16_t row, int16_t column) {
    console.row = row;
    console.column = column;
}

void moveCursor(Console& console, int16_t column) {
    console.column = column;
}

void printBytes(Console& console, const char* bytes, std::size_t length, bool withLineEnd) {
    const uint8_t attribute = currentAttribute(console);
    for (std::size_t i = 0; i < length; ++i) {
        // Output past column 80 is cut rather than wrapped: only an
        // overflowing picture could get there, and it must not scroll.
        if (console.column <= screenColumns) {
            console.terminal.putCell(console.row, console.column, static_cast<uint8_t>(bytes[i]),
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

void printBlanks(Console& console, int16_t count, bool withLineEnd) {
    static constexpr char blanks[] =
        "                                        "
        "                                        ";
    const int16_t available = static_cast<int16_t>(sizeof blanks - 1);
    const int16_t shown = count < 0 ? 0 : (count > available ? available : count);
    printBytes(console, blanks, static_cast<std::size_t>(shown), withLineEnd);
}

void showScreen(Console& console, ScreenShow when) {
    console.terminal.showScreen(when);
}

KeyText readKey(Console& console) {
    TypedKeys& typed = console.typedKeys;
    if (typed.count == 0) {
        return console.terminal.pollKey();
    }
    const KeyText k = typed.keys[typed.first];
    typed.first = static_cast<int16_t>((typed.first + 1) & TypedKeys::placeMask);
    --typed.count;
    return k;
}

KeyText readKeyEscFirst(Console& console) {
    TypedKeys& typed = console.typedKeys;
    // A machine's keyboard gives only its oldest key, so its keys are taken
    // into the queue to be searched. It holds no more keys than the queue,
    // so that many polls take all it has; more would only let keys that
    // keep coming hold the run.
    for (int16_t poll = 0; poll < TypedKeys::capacity; ++poll) {
        const KeyText k = console.terminal.pollKey();
        if (k.empty()) {
            break;
        }
        keepTypedKey(typed, k);
    }
    for (int16_t i = 0; i < typed.count; ++i) {
        if (isKey(typed.keys[(typed.first + i) & TypedKeys::placeMask], key::escape)) {
            typed.first = static_cast<int16_t>((typed.first + i) & TypedKeys::placeMask);
            typed.count = static_cast<int16_t>(typed.count - i);
            break;
        }
    }
    // The keyboard was just polled empty when the queue is: no second poll.
    return typed.count == 0 ? KeyText() : readKey(console);
}

KeyText waitForKey(Console& console) {
    showScreen(console, ScreenShow::now);
    KeyText k;
    while (k.empty() && !console.machine.stopRequested()) {
        k = readKey(console);
    }
    return k;
}

void discardTypedKeys(Console& console) {
    console.typedKeys.count = 0;
    console.terminal.discardTypedKeys();
}

void playTone(Console& console, int16_t frequency, float ticks) {
    // What was printed before the tone is seen while it sounds.
    showScreen(console, ScreenShow::now);
    console.terminal.playTone(frequency, ticks);
}

void beep(Console& console) {
    playTone(console, 800, 1.0f);
}

void playEndTune(Console& console) {
    // Eighth notes at 172 quarter notes per minute, sounding for the first
    // seven eighths of their length (the "o3l8t172f#a>d" of a music string).
    constexpr float ticksPerSecond = 18.2f;
    constexpr float noteTicks = 60.0f / 172.0f / 2.0f * ticksPerSecond;
    constexpr float soundTicks = noteTicks * 7.0f / 8.0f;
    constexpr float restTicks = noteTicks - soundTicks;
    constexpr int16_t notes[] = {740, 880, 1175};
    for (int16_t frequency : notes) {
        playTone(console, frequency, soundTicks);
        playTone(console, 0, restTicks);
    }
}

float readClock(Console& console) {
    return console.machine.readClockSeconds();
}
