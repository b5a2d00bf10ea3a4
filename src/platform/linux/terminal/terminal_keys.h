// Turns the bytes a terminal sends into the key texts of the PC keyboard: one
// character, or 0 followed by a scan code for an extended key, and holds
// typed keys in a buffer as small as the PC's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/key_text.h"

// The scan code 0: any key that means nothing to the program arrives as this
// one extended key, so it is answered by exactly one beep.
inline constexpr char unmappedScanCode = 0;

// The keys that one byte of input completes: at most an Esc that ends a
// paste, the four bytes of the paste's end that followed it, and the key of
// the byte that cut that end short.
struct DecodedKeys {
    std::array<KeyText, 6> keys{};
    std::size_t count = 0;

    void add(const KeyText& key) { keys[count++] = key; }
};

// Decodes terminal input byte by byte.
//
// The cursor, editing and function keys and the numeric keypad are
// understood in the forms that xterm, tmux, screen and the Linux console
// send, in both cursor and keypad modes, so the keypad's digits, +, - and
// Enter are the main keyboard's. Ctrl+Enter is a line feed, as the PC has
// it, also in the forms ESC [27;5;13~ and ESC [13;5u. Ctrl+C is Esc. Esc
// followed by anything but the "[" or "O" of an escape sequence is Esc, and
// then the key that follows (Alt with a key means nothing of its own). Any
// other escape sequence, and an invalid UTF-8 sequence, is one key without
// a meaning; the byte that cut either short begins the next key. A
// character that the terminal sent as text is never a control key, even
// where its code page 437 glyph sits among the control bytes (♪ is 0Dh, but
// typing it is no Enter).
//
// A bracketed paste (ESC [200~ ... ESC [201~) is one key without a meaning,
// however it arrives, and what it holds is no key. A paste whose end does
// not come is over once no byte has arrived for pasteQuietMilliseconds.
// Esc and Ctrl+C always reach through a paste: Ctrl+C in a paste ends it
// and is Esc, and so is an ESC that the whole of the paste's end does not
// follow; the bytes after that ESC are keys as anywhere else.
class KeyDecoder {
  public:
    static constexpr int pasteQuietMilliseconds = 1000;

    // `utf8`: the terminal sends UTF-8; otherwise one byte per character,
    // and the bytes from 80h on are characters without a meaning here.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Takes the next byte; returns the keys it completes.
    DecodedKeys take(uint8_t byte);
    // True while the bytes so far begin a key whose rest may still be on
    // its way (an escape sequence, a UTF-8 character, an ESC in a paste).
    bool awaitingRest() const;
    // Nothing has arrived for `quietMilliseconds` since the last byte taken
    // (a caller that sees awaitingRest waits a moment for the rest first).
    // A key begun is complete as it stands: a lone Esc is the Esc key, in a
    // paste too, a sequence or character cut short one key without a
    // meaning. A paste, also with more of its end than the ESC arrived,
    // goes on until it has been quiet for pasteQuietMilliseconds.
    DecodedKeys finish(int quietMilliseconds);

  private:
    enum class State {
        ground,
        utf8,
        escape,
        controlSequence,
        linuxFunctionKey,
        singleShift,
        singleShiftModifier,
        paste,
    };
    static constexpr std::size_t maxParameters = 3;

    // Decodes `byte` as the first of a key.
    void begin(uint8_t byte, DecodedKeys& out);
    // Each takes the next byte of the key begun; false when the byte does
    // not belong to it and begins the next key.
    bool continueUtf8(uint8_t byte, DecodedKeys& out);
    bool continueEscape(uint8_t byte, DecodedKeys& out);
    bool continueControlSequence(uint8_t byte, DecodedKeys& out);
    bool continueSingleShift(uint8_t byte, DecodedKeys& out);
    void continuePaste(uint8_t byte, DecodedKeys& out);
    // The ESC that began what looked like the paste's end is the Esc key,
    // and the bytes of the end that followed it are keys.
    void endPasteAtEscape(DecodedKeys& out);
    KeyText controlSequenceKey(uint8_t finalByte);

    bool utf8_;
    State state_ = State::ground;
    // A UTF-8 character: its bits so far, the bytes still to come, and the
    // smallest code point its length may encode.
    uint32_t codePoint_ = 0;
    int missingBytes_ = 0;
    uint32_t smallestCodePoint_ = 0;
    // A control sequence's numeric parameters.
    std::array<int, maxParameters> parameters_{};
    std::size_t parameterCount_ = 0;
    bool plainParameters_ = true;
    // How much of the paste's end has arrived, its ESC included.
    std::size_t pasteEndMatched_ = 0;
};

// The keys typed and not yet read, oldest first. Like the PC's keyboard
// buffer it holds 15 keys and drops those typed while it is full, so keys
// cannot pile up and act long after they were typed; an Esc that meets a
// full buffer empties it instead and is kept, so that it is never lost.
class KeyBuffer {
  public:
    static constexpr std::size_t capacity = 15;

    // False, and the key dropped, when the buffer is full.
    bool push(const KeyText& key);
    bool empty() const { return count_ == 0; }
    const KeyText& front() const { return keys_[first_]; }
    KeyText pop();
    void clear() { count_ = 0; }

  private:
    std::array<KeyText, capacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
