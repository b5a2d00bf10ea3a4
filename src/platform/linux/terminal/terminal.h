// The terminal that shows the cell screen and delivers the keys. Only
// terminal.cpp knows curses; the rest of the program sees this class.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/key_text.h"
#include "platform/linux/terminal/cell_colours.h"
#include "platform/linux/terminal/terminal_keys.h"
#include "platform/pc/cell_screen.h"

class Terminal {
  public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { stop(); }

    // Takes over the terminal on standard input and output, in a UTF-8
    // locale, with every key arriving as typed (Ctrl+C, Ctrl+S and Ctrl+Z
    // are keys, not signals or flow control). Until stop(), the signals are
    // answered as installTerminalSignals() says. False, with `error` set,
    // when there is no terminal or its type cannot place the cursor.
    bool start(std::string& error);
    // Gives the terminal back as it found it; harmless when not started.
    void stop();
    bool active() const { return active_; }

    // Draws the cells that changed since the last drawing at the top left, at
    // once. While the terminal is smaller than 80x25 it shows instead how
    // large it must be; a terminal that reports no size counts as 80x25.
    void show(const CellScreen& screen);
    // Draws as show() does, but at most `drawsPerSecond` times a second,
    // except that the answer to a key reaches the terminal at once.
    void showWhenDue(const CellScreen& screen);

    // Returns the oldest waiting key, or an empty text when none waits.
    // Returns at once, except that a program that polls again after an empty
    // poll without drawing anything meanwhile, that is, waits for a key,
    // first sees the screen drawn and is then made to wait a few
    // milliseconds so it does not spin. While the terminal is too
    // small, only Esc keeps its meaning: a program waiting for a key gets it
    // at once; any other poll (the erase's, once per hand-over) gets it only
    // when the screen can be seen again, so the question it opens is seen.
    KeyText pollKey(const CellScreen& screen);

    // The terminal's bell.
    void bell();

    static constexpr int drawsPerSecond = 30;

  private:
    bool largeEnough() const;
    void adoptSize();
    void showTooSmall();
    void draw(const CellScreen& screen);
    void drawCell(int16_t row, int16_t column, Cell cell, bool blinking);
    short colourPair(int foreground, int background);
    void collectKeys(int waitMilliseconds);
    KeyText takeKey(bool waiting);

    bool active_ = false;
    bool utf8_ = true;
    bool redrawAll_ = true;
    bool keyAnswered_ = false;
    uint64_t drawnRevision_ = 0;
    bool drawnBlinking_ = false;
    int shownRows_ = 0;
    int shownColumns_ = 0;
    std::array<Cell, screenRows * screenColumns> drawn_{};
    std::array<bool, 257> pairReady_{};
    TerminalColours colours_;
    const char* keypadOn_ = "";
    const char* keypadOff_ = "";
    KeyBuffer keys_;
    int64_t lastDraw_ = 0;
    bool lastPollEmpty_ = false;
    uint64_t revisionAtPoll_ = 0;
};
