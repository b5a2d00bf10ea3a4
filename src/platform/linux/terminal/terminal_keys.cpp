#include "platform/linux/terminal/terminal_keys.h"

#include "platform/linux/cp437_glyphs.h"

namespace {
constexpr uint8_t ctrlC = 0x03;
constexpr uint8_t deleteCharacter = 0x7F;
constexpr uint8_t firstPrintable = 0x20;
constexpr uint8_t firstNonAscii = 0x80;
constexpr uint8_t csiIntroducer = '[';
constexpr uint8_t ss3Introducer = 'O';
// A control sequence is parameter bytes (0..9 ; < = > ?), intermediate
// bytes (blank to /) and one final byte from @ to ~.
constexpr uint8_t csiParameterFirst = 0x20;
constexpr uint8_t csiFinalFirst = 0x40;
constexpr uint8_t csiFinalLast = 0x7E;
// No key has a number this large: more digits only keep it so.
constexpr int largestKeyNumber = 1000;
// The paste's start is ESC [ 200 ~, its end ESC [ 201 ~.
constexpr int pasteStart = 200;
constexpr char pasteEnd[] = "\x1b[201~";
constexpr std::size_t pasteEndLength = sizeof pasteEnd - 1;
// A key with modifiers as xterm's modifyOtherKeys sends it, ESC [ 27 ; m ; c ~,
// and in the CSI u form, ESC [ c ; m u; m is 1 plus 4 for Ctrl.
constexpr int otherKeysMarker = 27;
constexpr int ctrlModifier = 5;
constexpr int letterJCode = 'j';
// The highest code point, and the surrogates, which UTF-8 does not encode.
constexpr uint32_t lastCodePoint = 0x10FFFF;
constexpr uint32_t firstSurrogate = 0xD800;
constexpr uint32_t lastSurrogate = 0xDFFF;

KeyText characterKey(uint8_t byte) {
    KeyText k;
    k.append(static_cast<char>(byte));
    return k;
}

KeyText extendedKey(char scanCode) {
    KeyText k;
    k.append(key::extended).append(scanCode);
    return k;
}

KeyText unmappedKey() {
    return extendedKey(unmappedScanCode);
}

// The final byte of ESC [ x or ESC O x without parameters: the cursor keys
// in normal and in application cursor mode, and the keypad's centre.
struct FinalByteKey {
    uint8_t finalByte;
    char scanCode;
};
constexpr FinalByteKey cursorKeys[] = {
    {'A', key::up},   {'B', key::down}, {'C', key::right},        {'D', key::left},
    {'H', key::home}, {'F', key::end},  {'E', key::keypadCentre}, {'G', key::keypadCentre},
};

// ESC [ n ~ of the VT220 editing and function keys.
struct NumberedKey {
    int number;
    char scanCode;
};
constexpr NumberedKey numberedKeys[] = {
    {1, key::home},    {7, key::home},    {4, key::end},      {8, key::end},  {2, key::insert},
    {3, key::del},     {5, key::pageUp},  {6, key::pageDown}, {11, key::f1},  {12, key::f1 + 1},
    {13, key::f1 + 2}, {14, key::f1 + 3}, {15, key::f1 + 4},  {17, key::f6},  {18, key::f6 + 1},
    {19, key::f6 + 2}, {20, key::f6 + 3}, {21, key::f6 + 4},  {23, key::f11}, {24, key::f12},
};

// ESC O x of the numeric keypad in application keypad mode: the keys the
// keypad has on the main keyboard.
struct KeypadKey {
    uint8_t finalByte;
    uint8_t character;
};
constexpr KeypadKey keypadKeys[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},  {'t', '4'},  {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'k', '+'},  {'m', '-'},  {'j', '*'}, {'o', '/'},
    {'n', '.'}, {'l', ','}, {'X', '='}, {'M', '\r'}, {'I', '\t'}, {' ', ' '},
};

bool isFinalByte(uint8_t byte) {
    return byte >= csiFinalFirst && byte <= csiFinalLast;
}

bool isSequenceByte(uint8_t byte) {
    return byte >= csiParameterFirst && byte <= csiFinalLast;
}

KeyText cursorKey(uint8_t finalByte) {
    for (const FinalByteKey& key : cursorKeys) {
        if (key.finalByte == finalByte) {
            return extendedKey(key.scanCode);
        }
    }
    return unmappedKey();
}

KeyText characterKeyOf(uint32_t codePoint) {
    if (codePoint == ctrlC) {
        // The terminal's interrupt key is the operator's abort key.
        return characterKey(key::escape);
    }
    if (codePoint == deleteCharacter) {
        return characterKey(key::backspace);
    }
    if (codePoint == 0) {
        return unmappedKey();
    }
    if (codePoint < firstNonAscii) {
        return characterKey(static_cast<uint8_t>(codePoint));
    }
    const int byte = cp437ByteOf(static_cast<char32_t>(codePoint));
    if (byte < firstPrintable || byte == deleteCharacter) {
        return unmappedKey();
    }
    return characterKey(static_cast<uint8_t>(byte));
}
}  // namespace

DecodedKeys KeyDecoder::take(uint8_t byte) {
    DecodedKeys out;
    bool belongs = true;
    switch (state_) {
        case State::ground:
            belongs = false;
            break;
        case State::utf8:
            belongs = continueUtf8(byte, out);
            break;
        case State::escape:
            belongs = continueEscape(byte, out);
            break;
        case State::controlSequence:
        case State::linuxFunctionKey:
            belongs = continueControlSequence(byte, out);
            break;
        case State::singleShift:
        case State::singleShiftModifier:
            belongs = continueSingleShift(byte, out);
            break;
        case State::paste:
            continuePaste(byte, out);
            break;
    }
    if (!belongs) {
        state_ = State::ground;
        begin(byte, out);
    }
    return out;
}

bool KeyDecoder::awaitingRest() const {
    return state_ == State::paste ? pasteEndMatched_ > 0 : state_ != State::ground;
}

DecodedKeys KeyDecoder::finish(int quietMilliseconds) {
    DecodedKeys out;
    if (state_ == State::paste) {
        // A lone ESC is Esc now; what holds more of the paste's end waits
        // for the rest as long as the paste does.
        if (pasteEndMatched_ == 1 || quietMilliseconds >= pasteQuietMilliseconds) {
            state_ = State::ground;
            endPasteAtEscape(out);
        }
    } else if (awaitingRest()) {
        out.add(state_ == State::escape ? characterKey(key::escape) : unmappedKey());
        state_ = State::ground;
    }
    return out;
}

void KeyDecoder::begin(uint8_t byte, DecodedKeys& out) {
    if (byte == key::escape) {
        state_ = State::escape;
        return;
    }
    if (byte < firstNonAscii) {
        out.add(characterKeyOf(byte));
        return;
    }
    // A UTF-8 lead byte: C2..DF, E0..EF and F0..F4 begin characters of two,
    // three and four bytes.
    if (!utf8_ || byte < 0xC2 || byte > 0xF4) {
        out.add(unmappedKey());
        return;
    }
    if (byte < 0xE0) {
        codePoint_ = byte & 0x1Fu;
        missingBytes_ = 1;
        smallestCodePoint_ = 0x80;
    } else if (byte < 0xF0) {
        codePoint_ = byte & 0x0Fu;
        missingBytes_ = 2;
        smallestCodePoint_ = 0x800;
    } else {
        codePoint_ = byte & 0x07u;
        missingBytes_ = 3;
        smallestCodePoint_ = 0x10000;
    }
    state_ = State::utf8;
}

bool KeyDecoder::continueUtf8(uint8_t byte, DecodedKeys& out) {
    if ((byte & 0xC0u) != 0x80u) {
        out.add(unmappedKey());
        return false;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
    if (--missingBytes_ > 0) {
        return true;
    }
    state_ = State::ground;
    const bool valid = codePoint_ >= smallestCodePoint_ && codePoint_ <= lastCodePoint &&
                       (codePoint_ < firstSurrogate || codePoint_ > lastSurrogate);
    out.add(valid ? characterKeyOf(codePoint_) : unmappedKey());
    return true;
}

bool KeyDecoder::continueEscape(uint8_t byte, DecodedKeys& out) {
    if (byte == csiIntroducer) {
        state_ = State::controlSequence;
        parameters_.fill(0);
        parameterCount_ = 0;
        plainParameters_ = true;
        return true;
    }
    if (byte == ss3Introducer) {
        state_ = State::singleShift;
        return true;
    }
    // Esc is a key of its own, whatever follows it (a second Esc included).
    out.add(characterKey(key::escape));
    return false;
}

bool KeyDecoder::continueControlSequence(uint8_t byte, DecodedKeys& out) {
    if (state_ == State::linuxFunctionKey) {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (byte >= 'A' && byte <= 'E') {
            state_ = State::ground;
            out.add(extendedKey(static_cast<char>(key::f1 + (byte - 'A'))));
            return true;
        }
        out.add(unmappedKey());
        return false;
    }
    if (!isSequenceByte(byte)) {
        // Cut short by something that belongs to the next key.
        out.add(unmappedKey());
        return false;
    }
    if (isFinalByte(byte)) {
        if (byte == csiIntroducer && parameterCount_ == 0 && plainParameters_) {
            state_ = State::linuxFunctionKey;
            return true;
        }
        state_ = State::ground;
        if (parameterCount_ == 1 && plainParameters_ && byte == '~' &&
            parameters_[0] == pasteStart) {
            state_ = State::paste;
            pasteEndMatched_ = 0;
            out.add(unmappedKey());
            return true;
        }
        out.add(controlSequenceKey(byte));
        return true;
    }
    if (byte >= '0' && byte <= '9') {
        if (parameterCount_ == 0) {
            parameterCount_ = 1;
        }
        int& number = parameters_[parameterCount_ - 1];
        if (number < largestKeyNumber) {
            number = number * 10 + (byte - '0');
        }
    } else if (byte == ';' && parameterCount_ < maxParameters) {
        parameterCount_ = parameterCount_ == 0 ? 2 : parameterCount_ + 1;
    } else {
        // Private markers, intermediate bytes, more parameters than any key
        // of the program has.
        plainParameters_ = false;
    }
    return true;
}

KeyText KeyDecoder::controlSequenceKey(uint8_t finalByte) {
    if (!plainParameters_) {
        return unmappedKey();
    }
    if (parameterCount_ == 0) {
        return finalByte == 'Z' ? extendedKey(key::shiftTab) : cursorKey(finalByte);
    }
    const bool ctrlEnter =
        (finalByte == '~' && parameterCount_ == 3 && parameters_[0] == otherKeysMarker &&
         parameters_[1] == ctrlModifier &&
         (parameters_[2] == key::enter || parameters_[2] == letterJCode)) ||
        (finalByte == 'u' && parameterCount_ == 2 && parameters_[1] == ctrlModifier &&
         (parameters_[0] == key::enter || parameters_[0] == letterJCode));
    if (ctrlEnter) {
        return characterKey(key::ctrlEnter);
    }
    if (finalByte == '~' && parameterCount_ == 1) {
        for (const NumberedKey& key : numberedKeys) {
            if (key.number == parameters_[0]) {
                return extendedKey(key.scanCode);
            }
        }
    }
    // Keys with a modifier (Ctrl+Up is ESC [ 1 ; 5 A) mean nothing here.
    return unmappedKey();
}

bool KeyDecoder::continueSingleShift(uint8_t byte, DecodedKeys& out) {
    if (state_ == State::singleShiftModifier) {
        // A modifier (Shift+F1 of old xterms is ESC O 2 P): read up to the
        // final byte, so none of it arrives as a key of its own.
        if (byte >= '0' && byte <= ';') {
            return true;
        }
        state_ = State::ground;
        out.add(unmappedKey());
        return isFinalByte(byte);
    }
    if (byte >= '0' && byte <= '9') {
        state_ = State::singleShiftModifier;
        return true;
    }
    if (!isSequenceByte(byte)) {
        out.add(unmappedKey());
        return false;
    }
    state_ = State::ground;
    for (const KeypadKey& key : keypadKeys) {
        if (key.finalByte == byte) {
            out.add(characterKey(key.character));
            return true;
        }
    }
    if (byte >= 'P' && byte <= 'S') {
        out.add(extendedKey(static_cast<char>(key::f1 + (byte - 'P'))));
        return true;
    }
    out.add(cursorKey(byte));
    return true;
}

void KeyDecoder::continuePaste(uint8_t byte, DecodedKeys& out) {
    if (byte == static_cast<uint8_t>(pasteEnd[pasteEndMatched_])) {
        if (++pasteEndMatched_ == pasteEndLength) {
            state_ = State::ground;
        }
        return;
    }
    if (pasteEndMatched_ > 0) {
        state_ = State::ground;
        endPasteAtEscape(out);
        begin(byte, out);
        return;
    }
    if (byte == ctrlC) {
        state_ = State::ground;
        out.add(characterKey(key::escape));
    }
}

void KeyDecoder::endPasteAtEscape(DecodedKeys& out) {
    if (pasteEndMatched_ == 0) {
        return;
    }
    out.add(characterKey(key::escape));
    for (std::size_t i = 1; i < pasteEndMatched_; ++i) {
        begin(static_cast<uint8_t>(pasteEnd[i]), out);
    }
    pasteEndMatched_ = 0;
}

bool KeyBuffer::push(const KeyText& key) {
    if (count_ == capacity) {
        if (!isKey(key, key::escape)) {
            return false;
        }
        clear();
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
