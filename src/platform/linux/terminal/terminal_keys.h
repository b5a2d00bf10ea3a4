// Turns terminal input into the key texts of the PC keyboard: one character,
// or 0 followed by a scan code for an extended key, and holds typed keys in
// a buffer as small as the PC's.
#pragma once

#include <array>
#include <cstddef>

#include "base/key_text.h"

// One unit of terminal input: a character as the terminal sent it (a Unicode
// code point), or none when nothing waits.
struct TerminalInput {
    enum class Kind { none, character };
    Kind kind = Kind::none;
    int value = 0;

    static TerminalInput character(int codePoint) { return {Kind::character, codePoint}; }
};

// Where the input after the first unit of a key comes from.
class TerminalInputSource {
  public:
    // The next unit of the key being read, waiting briefly for it, since the
    // bytes of an escape sequence may arrive apart; Kind::none when none came.
    virtual TerminalInput nextWaiting() = 0;
    // Puts a unit back to be read first next time.
    virtual void unread(TerminalInput input) = 0;

  protected:
    ~TerminalInputSource() = default;
};

// The scan code 0: any key that means nothing to the program arrives as this
// one extended key, so it is answered by exactly one beep.
inline constexpr char unmappedScanCode = 0;

// Decodes one key that begins with `first` (never Kind::none), reading the
// rest of an escape sequence from `more`. The cursor, editing and function
// keys and the numeric keypad are understood in the forms that xterm, tmux,
// screen and the Linux console send, in both cursor and keypad modes, so the
// keypad's digits, +, - and Enter are the main keyboard's. Esc with nothing
// behind it is the Esc key; Ctrl+C is Esc too. Any other escape sequence is
// one unmapped key. A character that the terminal sent as text is never a
// control key, even where its code page 437 glyph sits among the control
// bytes (♪ is 0Dh, but typing it is no Enter): such text is unmapped.
KeyText decodeKey(TerminalInput first, TerminalInputSource& more);

// The keys typed and not yet read, oldest first. Like the PC's keyboard
// buffer it holds 15 keys and drops those typed while it is full, so keys
// cannot pile up and act long after they were typed.
class KeyBuffer {
  public:
    static constexpr std::size_t capacity = 15;

    // False, and the key dropped, when the buffer is full.
    bool push(const KeyText& key);
    bool empty() const { return count_ == 0; }
    const KeyText& front() const { return keys_[first_]; }
    KeyText pop();

  private:
    std::array<KeyText, capacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
