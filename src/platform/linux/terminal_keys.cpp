/*
 * Maps one unit of curses input, plus whatever waits behind an Esc, to a single key text.
 * decodeKey picks the path by kind: function keys go through a table of scan codes, characters
 * through code page 437, and Esc through a look at the next waiting unit. Keys with no counterpart
 * become the unmapped extended key, while resize and mouse events give an empty text. Nothing is
 * kept here between calls, so a unit read too far has to go back to the source.
 */
#include "platform/linux/terminal_keys.h"

// Has to stand before curses.h, which reads it to decide whether its wide-character part is
// declared.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/linux/cp437_glyphs.h"

namespace {
constexpr int escape = 0x1B;
constexpr int deleteCharacter = 0x7F;
constexpr int backspace = 0x08;
constexpr int carriageReturn = 0x0D;
constexpr int csiIntroducer = '[';
constexpr int ss3Introducer = 'O';
// A control sequence ends with a byte from @ to ~; longer ones are garbage.
constexpr int csiFinalFirst = 0x40;
constexpr int csiFinalLast = 0x7E;
constexpr int longestSequence = 32;

KeyText characterKey(char byte) {
    KeyText k;
    k.append(byte);
    return k;
}

KeyText extendedKey(char scanCode) {
    KeyText k;
    k.append('\0').append(scanCode);
    return k;
}

struct FunctionKeyScanCode {
    int cursesKey;
    uint8_t scanCode;
};

// The PC scan codes of the keys a terminal reports as function keys.
const FunctionKeyScanCode functionKeys[] = {
    {KEY_UP, 0x48},    {KEY_DOWN, 0x50},  {KEY_LEFT, 0x4B},  {KEY_RIGHT, 0x4D}, {KEY_HOME, 0x47},
    {KEY_END, 0x4F},   {KEY_A1, 0x47},    {KEY_C1, 0x4F},    {KEY_PPAGE, 0x49}, {KEY_NPAGE, 0x51},
    {KEY_A3, 0x49},    {KEY_C3, 0x51},    {KEY_B2, 0x4C},    {KEY_IC, 0x52},    {KEY_DC, 0x53},
    {KEY_BTAB, 0x0F},  {KEY_F(1), 0x3B},  {KEY_F(2), 0x3C},  {KEY_F(3), 0x3D},  {KEY_F(4), 0x3E},
    {KEY_F(5), 0x3F},  {KEY_F(6), 0x40},  {KEY_F(7), 0x41},  {KEY_F(8), 0x42},  {KEY_F(9), 0x43},
    {KEY_F(10), 0x44}, {KEY_F(11), 0x85}, {KEY_F(12), 0x86},
};

KeyText functionKey(int code) {
    switch (code) {
        // Enter and Backspace are plain characters, so they are answered before the table, whose
        // entries all become extended keys.
        case KEY_ENTER:
            return characterKey(carriageReturn);
        case KEY_BACKSPACE:
            return characterKey(backspace);
        case KEY_RESIZE:
        case KEY_MOUSE:
            return KeyText();
        default:
            break;
    }
    for (const FunctionKeyScanCode& key : functionKeys) {
        if (key.cursesKey == code) {
            return extendedKey(static_cast<char>(key.scanCode));
        }
    }
    return extendedKey(unmappedScanCode);
}

bool isCharacter(TerminalInput input, int value) {
    return input.kind == TerminalInput::Kind::character && input.value == value;
}

// Reads the rest of an escape sequence that curses did not recognise, so that
// none of its bytes arrives as a key of its own.
void skipEscapeSequence(TerminalInput introducer, TerminalInputSource& more) {
    if (isCharacter(introducer, csiIntroducer)) {
        // In Esc [ 1 ; 5 A the digits and the semicolon lie below 0x40 and are dropped, and A
        // (0x41) ends the loop. Running out of waiting input ends it too.
        for (int i = 0; i < longestSequence; ++i) {
            const TerminalInput next = more.nextWaiting();
            if (next.kind != TerminalInput::Kind::character ||
                (next.value >= csiFinalFirst && next.value <= csiFinalLast)) {
                return;
            }
        }
    } else if (isCharacter(introducer, ss3Introducer)) {
        // An SS3 sequence such as Esc O P has one unit after the O, so a single read finishes it.
        more.nextWaiting();
    }
}

KeyText escapeKey(TerminalInputSource& more) {
    const TerminalInput next = more.nextWaiting();
    if (next.kind == TerminalInput::Kind::none) {
        return characterKey(escape);
    }
    if (isCharacter(next, escape)) {
        // Esc pressed twice: this one is a key, the second comes next.
        more.unread(next);
        return characterKey(escape);
    }
    // A function key behind Esc is already a whole unit; only a character can be the start of a
    // longer sequence.
    if (next.kind == TerminalInput::Kind::character) {
        skipEscapeSequence(next, more);
    }
    return extendedKey(unmappedScanCode);
}

KeyText characterKeyOf(int codePoint) {
    if (codePoint == deleteCharacter) {
        return characterKey(backspace);
    }
    if (codePoint < 0x80) {
        return characterKey(static_cast<char>(codePoint));
    }
    // A negative result means that the code page has no byte for this character.
    const int byte = cp437ByteOf(static_cast<char32_t>(codePoint));
    return byte < 0 ? extendedKey(unmappedScanCode) : characterKey(static_cast<char>(byte));
}
}  // namespace

KeyText decodeKey(TerminalInput first, TerminalInputSource& more) {
    switch (first.kind) {
        case TerminalInput::Kind::functionKey:
            return functionKey(first.value);
        case TerminalInput::Kind::character:
            if (first.value == escape) {
                return escapeKey(more);
            }
            return characterKeyOf(first.value);
        case TerminalInput::Kind::none:
            break;
    }
    return KeyText();
}
