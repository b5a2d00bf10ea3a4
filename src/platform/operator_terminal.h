// The operator's terminal: the 80x25 cell screen and when it is shown, the
// keyboard, the speaker, and the lines and messages outside the cell screen.
#pragma once

#include <cstdint>

#include "base/key_text.h"

// Screen geometry of the cell screen.
inline constexpr int16_t screenRows = 25;
inline constexpr int16_t screenColumns = 80;

// When what the cell screen holds is to be seen.
enum class ScreenShow : uint8_t {
    // Soon: a machine that draws at a limited rate may wait for its turn
    // (a hand-over to the progress display, an error shown).
    whenDue,
    // At once, since the program will not say so again for a while: before
    // it waits for a key, before a tone, at the end of a sweep.
    now,
};

class OperatorTerminal {
  public:
    // The cell screen, rows 1..25 and columns 1..80. What attribute bit 7
    // means (blink or bright background) is switched by int 10h AX=1003h.
    virtual void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) = 0;
    // Now is a time to show the screen: a machine whose screen is not its
    // cells themselves (a terminal) draws what changed then, and only then.
    virtual void showScreen(ScreenShow when) = 0;

    // Returns at once: an empty text when no key is waiting, otherwise the
    // oldest typed key (one character, or 0 followed by the scan code).
    virtual KeyText pollKey() = 0;
    // Drops every key typed so far, so that the next key read is one typed
    // after this call; the screen is shown first, so that what the next key
    // answers can be seen.
    virtual void discardTypedKeys() = 0;

    // Sounds `frequency` Hz for `ticks` clock ticks (1/18.2 s each) and
    // returns when it has sounded. Frequency 0 is a rest of that length.
    virtual void playTone(int16_t frequency, float ticks) = 0;

    // A one-line message outside the cell screen, for the one failure that
    // happens before the screen is set up.
    virtual void printMessage(const char* message) = 0;
    // One line of code page 437 text on the machine's standard output,
    // outside the cell screen: how a run is shown that no one watches on a
    // screen.
    virtual void printLine(const char* bytes, uint16_t length) = 0;

  protected:
    ~OperatorTerminal() = default;
};
