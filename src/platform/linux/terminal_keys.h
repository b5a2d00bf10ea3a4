// Turns terminal input into the key texts of the PC keyboard: one character,
// or 0 followed by a scan code for an extended key.
#pragma once

#include "base/key_text.h"

// One unit of terminal input as curses delivers it.
struct TerminalInput {
    enum class Kind { none, character, functionKey };
    Kind kind = Kind::none;
    // A Unicode code point, or a curses KEY_* code.
    int value = 0;

    static TerminalInput character(int codePoint) { return {Kind::character, codePoint}; }
    static TerminalInput functionKey(int code) { return {Kind::functionKey, code}; }
};

// Where the input after the first unit of a key comes from.
class TerminalInputSource {
  public:
    // The next unit that is already waiting; Kind::none when nothing waits.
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
// rest of an escape sequence from `more`. Esc with nothing waiting behind it
// is the Esc key; an escape sequence that curses did not know is one
// unmapped key. Returns an empty text for input that is no key at all.
KeyText decodeKey(TerminalInput first, TerminalInputSource& more);
