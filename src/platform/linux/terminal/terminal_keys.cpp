#include "platform/linux/terminal/terminal_keys.h"

#include "platform/linux/cp437_glyphs.h"

namespace {
constexpr int escape = 0x1B;
constexpr int ctrlC = 0x03;
constexpr int deleteCharacter = 0x7F;
constexpr int backspace = 0x08;
constexpr int firstPrintable = 0x20;
constexpr int firstNonAscii = 0x80;
constexpr char csiIntroducer = '[';
constexpr char ss3Introducer = 'O';
// A control sequence is parameter bytes (0..9 ; < = > ?), intermediate
// bytes (blank to /) and one final byte from @ to ~.
constexpr int csiParameterFirst = 0x20;
constexpr int csiFinalFirst = 0x40;
constexpr int csiFinalLast = 0x7E;
constexpr int longestSequence = 32;
constexpr int largestKeyNumber = 1000;

KeyText characterKey(char byte) {
    KeyText k;
    k.append(byte);
    return k;
}

KeyText extendedKey(uint8_t scanCode) {
    KeyText k;
    k.append('\0').append(static_cast<char>(scanCode));
    return k;
}

KeyText unmappedKey() {
    return extendedKey(static_cast<uint8_t>(unmappedScanCode));
}

// PC scan codes of the extended keys.
namespace scan {
constexpr uint8_t up = 0x48, down = 0x50, left = 0x4B, right = 0x4D;
constexpr uint8_t home = 0x47, end = 0x4F, pageUp = 0x49, pageDown = 0x51;
constexpr uint8_t insert = 0x52, del = 0x53, keypadCentre = 0x4C, shiftTab = 0x0F;
constexpr uint8_t f1 = 0x3B, f6 = 0x40, f11 = 0x85, f12 = 0x86;
}  // namespace scan

// The final byte of ESC [ x or ESC O x without parameters: the cursor keys
// in normal and in application cursor mode, and the keypad's centre.
struct FinalByteKey {
    char finalByte;
    uint8_t scanCode;
};
constexpr FinalByteKey cursorKeys[] = {
    {'A', scan::up},   {'B', scan::down}, {'C', scan::right},        {'D', scan::left},
    {'H', scan::home}, {'F', scan::end},  {'E', scan::keypadCentre}, {'G', scan::keypadCentre},
};

// ESC [ n ~ of the VT220 editing and function keys.
struct NumberedKey {
    int number;
    uint8_t scanCode;
};
constexpr NumberedKey numberedKeys[] = {
    {1, scan::home},    {7, scan::home},    {4, scan::end},     {8, scan::end},
    {2, scan::insert},  {3, scan::del},     {5, scan::pageUp},  {6, scan::pageDown},
    {11, scan::f1},     {12, scan::f1 + 1}, {13, scan::f1 + 2}, {14, scan::f1 + 3},
    {15, scan::f1 + 4}, {17, scan::f6},     {18, scan::f6 + 1}, {19, scan::f6 + 2},
    {20, scan::f6 + 3}, {21, scan::f6 + 4}, {23, scan::f11},    {24, scan::f12},
};

// ESC O x of the numeric keypad in application keypad mode: the keys the
// keypad has on the main keyboard.
struct KeypadKey {
    char finalByte;
    char character;
};
constexpr KeypadKey keypadKeys[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},  {'t', '4'},  {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'k', '+'},  {'m', '-'},  {'j', '*'}, {'o', '/'},
    {'n', '.'}, {'l', ','}, {'X', '='}, {'M', '\r'}, {'I', '\t'}, {' ', ' '},
};

bool isCharacter(TerminalInput input) {
    return input.kind == TerminalInput::Kind::character;
}

KeyText cursorKey(int finalByte) {
    for (const FinalByteKey& key : cursorKeys) {
        if (key.finalByte == finalByte) {
            return extendedKey(key.scanCode);
        }
    }
    return unmappedKey();
}

// ESC [ ... : parameters, then the final byte. Keys with a modifier
// (Ctrl+Up is ESC [ 1 ; 5 A) mean nothing to the program.
KeyText controlSequenceKey(TerminalInputSource& more) {
    TerminalInput next = more.nextWaiting();
    if (isCharacter(next) && next.value == csiIntroducer) {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        const TerminalInput letter = more.nextWaiting();
        if (isCharacter(letter) && letter.value >= 'A' && letter.value <= 'E') {
            return extendedKey(static_cast<uint8_t>(scan::f1 + (letter.value - 'A')));
        }
        more.unread(letter);
        return unmappedKey();
    }
    int number = 0;
    bool digitsOnly = true;
    bool anyParameter = false;
    for (int i = 0; i < longestSequence; ++i) {
        if (!isCharacter(next) || next.value < csiParameterFirst || next.value > csiFinalLast) {
            // Cut short by something that belongs to the next key.
            more.unread(next);
            return unmappedKey();
        }
        if (next.value >= csiFinalFirst) {
            if (!anyParameter) {
                return next.value == 'Z' ? extendedKey(scan::shiftTab) : cursorKey(next.value);
            }
            if (next.value == '~' && digitsOnly) {
                for (const NumberedKey& key : numberedKeys) {
                    if (key.number == number) {
                        return extendedKey(key.scanCode);
                    }
                }
            }
            return unmappedKey();
        }
        anyParameter = true;
        if (next.value >= '0' && next.value <= '9') {
            // No key has a number this large: more digits only keep it so.
            if (number < largestKeyNumber) {
                number = number * 10 + (next.value - '0');
            }
        } else {
            digitsOnly = false;
        }
        next = more.nextWaiting();
    }
    return unmappedKey();
}

// ESC O x: the cursor keys in application cursor mode, F1 to F4, and the
// keypad in application keypad mode.
KeyText singleShiftKey(TerminalInputSource& more) {
    TerminalInput next = more.nextWaiting();
    if (!isCharacter(next)) {
        return unmappedKey();
    }
    if (next.value >= '0' && next.value <= '9') {
        // A modifier (Shift+F1 of old xterms is ESC O 2 P): read up to the
        // final byte, so none of it arrives as a key of its own.
        for (int i = 0;
             i < longestSequence && isCharacter(next) && next.value >= '0' && next.value <= ';';
             ++i) {
            next = more.nextWaiting();
        }
        if (!isCharacter(next) || next.value < csiFinalFirst || next.value > csiFinalLast) {
            more.unread(next);
        }
        return unmappedKey();
    }
    for (const KeypadKey& key : keypadKeys) {
        if (key.finalByte == next.value) {
            return characterKey(key.character);
        }
    }
    if (next.value >= 'P' && next.value <= 'S') {
        return extendedKey(static_cast<uint8_t>(scan::f1 + (next.value - 'P')));
    }
    if (next.value < csiParameterFirst || next.value > csiFinalLast) {
        more.unread(next);
    }
    return cursorKey(next.value);
}

KeyText escapeKey(TerminalInputSource& more) {
    const TerminalInput next = more.nextWaiting();
    if (!isCharacter(next)) {
        return characterKey(escape);
    }
    if (next.value == escape) {
        // Esc pressed twice: this one is a key, the second comes next.
        more.unread(next);
        return characterKey(escape);
    }
    if (next.value == csiIntroducer) {
        return controlSequenceKey(more);
    }
    if (next.value == ss3Introducer) {
        return singleShiftKey(more);
    }
    // Alt with a key: one key without a meaning.
    return unmappedKey();
}

KeyText characterKeyOf(int codePoint) {
    if (codePoint == ctrlC) {
        // The terminal's interrupt key is the operator's abort key.
        return characterKey(escape);
    }
    if (codePoint == deleteCharacter) {
        return characterKey(backspace);
    }
    if (codePoint == 0) {
        return unmappedKey();
    }
    if (codePoint < firstNonAscii) {
        return characterKey(static_cast<char>(codePoint));
    }
    const int byte = cp437ByteOf(static_cast<char32_t>(codePoint));
    if (byte < firstPrintable || byte == deleteCharacter) {
        return unmappedKey();
    }
    return characterKey(static_cast<char>(byte));
}
}  // namespace

KeyText decodeKey(TerminalInput first, TerminalInputSource& more) {
    if (!isCharacter(first)) {
        return KeyText();
    }
    if (first.value == escape) {
        return escapeKey(more);
    }
    return characterKeyOf(first.value);
}

bool KeyBuffer::push(const KeyText& key) {
    if (count_ == capacity) {
        return false;
    }
    keys_[(first_ + count_) % capacity] = key;
    ++count_;
    return true;
}

KeyText KeyBuffer::pop() {
    if (count_ == 0) {
        return KeyText();
    }
    const KeyText key = keys_[first_];
    first_ = (first_ + 1) % capacity;
    --count_;
    return key;
}
