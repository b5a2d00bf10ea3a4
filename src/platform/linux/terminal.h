// The terminal that shows the cell screen and delivers the keys. Only
// terminal.cpp knows curses; the rest of the program sees this class.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/key_text.h"
#include "platform/pc/cell_screen.h"

class Terminal {
  public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { stop(); }

    // Takes over the terminal on standard input and output, in a UTF-8
    // locale. Until stop(), the terminal is given back on SIGINT, SIGTERM,
    // SIGHUP and on a crash. False, with `error` set, when it cannot.
    bool start(std::string& error);
    // Gives the terminal back as it found it; harmless when not started.
    void stop();
    bool active() const { return active_; }

    // Draws the cells that changed since the last drawing at the top left.
    // While the terminal is smaller than 80x25 it shows a request to enlarge
    // it instead, and waits until it is large enough.
    void show(const CellScreen& screen);

    // Draws `screen`, then returns the oldest waiting key, or an empty text
    // when none waits. Returns at once, except that a program polling in a
    // tight loop is made to wait a few milliseconds so it does not spin.
    KeyText pollKey(const CellScreen& screen);

    // The terminal's bell.
    void bell();

  private:
    bool largeEnough() const;
    void waitUntilLargeEnough();
    void drawCell(int16_t row, int16_t column, Cell cell, bool blinking);
    short colourPair(int foreground, int background);

    bool active_ = false;
    bool utf8_ = true;
    bool redrawAll_ = true;
    uint64_t drawnRevision_ = 0;
    bool drawnBlinking_ = false;
    std::array<Cell, screenRows * screenColumns> drawn_{};
    std::array<bool, 257> pairReady_{};
    int64_t lastEmptyPoll_ = 0;
};
