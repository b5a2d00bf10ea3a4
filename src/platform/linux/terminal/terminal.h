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
    Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { stop(); }

    // Takes over the terminal on standard input and output, in the
    // character set of the environment's locale, with every key arriving as
    // typed (Ctrl+C, Ctrl+S and Ctrl+Z are keys, not signals or flow
    // control) and pasted text marked as such. Until stop(), the signals are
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

    // Returns the oldest waiting key, or an empty text when none waits,
    // after taking everything the terminal has: keys beyond the buffer's
    // room are dropped then, not left waiting in the terminal. Returns at
    // once, except that a program that polls again after an empty poll
    // without changing the screen meanwhile, that is, waits for a key, is
    // made to wait a few milliseconds so it does not spin. Once the terminal
    // changed its size, or the program went on after being stopped (with
    // the terminal's modes taken again), the screen is drawn whole first.
    // While the terminal is too small, only Esc keeps its meaning: a
    // program waiting for a key gets it at once; any other poll (the
    // erase's, at each hand-over) gets it only when the screen can be seen
    // again, so the question it opens is seen. Other keys then mean nothing.
    KeyText pollKey(const CellScreen& screen);

    // Shows the screen, then drops every key typed so far, those still in
    // the terminal included.
    void discardTypedKeys(const CellScreen& screen);

    // The terminal's bell.
    void bell();

    // What the terminal is sent for a cell that holds `character`: its
    // glyph in the terminal's character set, or the closest character the
    // set has (UTF-8 until start()).
    const std::string& textOf(uint8_t character) const { return cellTexts_[character]; }

    static constexpr int drawsPerSecond = 30;

  private:
    bool largeEnough() const;
    void adoptSize();
    void adoptChangedSize();
    void resumeAfterStop();
    void sendModes(bool on);
    void showTooSmall();
    void draw(const CellScreen& screen);
    void drawCell(int16_t row, int16_t column, Cell cell, bool blinking);
    short colourPair(int foreground, int background);
    void takeInput(int waitMilliseconds);
    void keep(const DecodedKeys& decoded);
    KeyText takeKey(bool waiting);

    bool active_ = false;
    bool redrawAll_ = true;
    bool keyAnswered_ = false;
    uint64_t drawnRevision_ = 0;
    bool drawnBlinking_ = false;
    int shownRows_ = 0;
    int shownColumns_ = 0;
    std::array<Cell, screenRows * screenColumns> drawn_{};
    std::array<bool, 257> pairReady_{};
    // The character drawn for each byte, and the bytes that make it.
    std::array<char32_t, 256> glyphs_{};
    std::array<std::string, 256> cellTexts_{};
    bool germanLetters_ = true;
    TerminalColours colours_;
    const char* keypadOn_ = "";
    const char* keypadOff_ = "";
    KeyDecoder decoder_;
    // When input last arrived, in microseconds of the monotonic clock.
    int64_t lastInputAt_ = 0;
    KeyBuffer keys_;
    int64_t lastDraw_ = 0;
    bool lastPollEmpty_ = false;
    uint64_t revisionAtPoll_ = 0;
};
