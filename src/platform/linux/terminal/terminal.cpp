#include "platform/linux/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <limits>

#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/speaker.h"
#include "platform/linux/terminal/character_set.h"
#include "platform/linux/terminal/terminal_signals.h"

namespace {
// Short enough that Esc answers at once, long enough for the bytes of an
// escape sequence to arrive together.
constexpr int escapeDelayMilliseconds = 30;
// A program that polls again after an empty poll without having drawn
// anything meanwhile does nothing but wait for a key (the erase polls at
// each hand-over until no key is left, and draws its progress before); it
// then waits this long for one instead of spinning.
constexpr int idleWaitMilliseconds = 20;
constexpr int64_t microsecondsPerSecond = 1000000;
// Bytes taken at one poll at most: more than a terminal's input queue holds,
// so everything it has, while a writer that never stops cannot hold the
// program in one poll.
constexpr std::size_t longestInput = 65536;
constexpr std::size_t readChunk = 4096;
constexpr int cellColours = 16;
constexpr int dimVideoBit = 16;  // of the terminal's no_color_video
// Bracketed paste: the terminal marks pasted text, so it is never keys.
constexpr char pasteMarkingOn[] = "\033[?2004h";
constexpr char pasteMarkingOff[] = "\033[?2004l";

// The signal handlers give the terminal back; they need to know whether it
// is taken, and how its modes are switched back.
volatile std::sig_atomic_t terminalTaken = 0;
char modesOffForSignals[64] = "";

void giveBackTerminal() {
    if (terminalTaken != 0) {
        terminalTaken = 0;
        if (write(STDOUT_FILENO, modesOffForSignals, std::strlen(modesOffForSignals)) < 0) {
            // Nothing more can be done for a terminal that takes nothing.
        }
        endwin();
    }
}

int64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * microsecondsPerSecond + now.tv_nsec / 1000;
}

bool capabilityPresent(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The Linux console's own switches of the keypad, which its terminal type
// does not name.
constexpr char linuxApplicationKeypad[] = "\033=";
constexpr char linuxNumericKeypad[] = "\033>";

const char* keypadSwitch(const char* type, const char* capability, const char* linuxSwitch) {
    if (capabilityPresent(capability)) {
        return tigetstr(capability);
    }
    return std::strncmp(type, "linux", 5) == 0 ? linuxSwitch : "";
}

bool isEsc(const KeyText& key) {
    return key.length == 1 && key.bytes[0] == '\x1b';
}

enum class Input { arrived, none, hungUp };

// Waits up to `milliseconds` for input on standard input.
Input waitForInput(int milliseconds) {
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    if (poll(&terminal, 1, milliseconds) <= 0) {
        return Input::none;
    }
    return (terminal.revents & POLLIN) != 0 ? Input::arrived : Input::hungUp;
}
}  // namespace

Terminal::Terminal() {
    for (int byte = 0; byte < 256; ++byte) {
        const auto character = static_cast<uint8_t>(byte);
        char utf8[4];
        glyphs_[character] = glyphOf(character);
        cellTexts_[character].assign(
            utf8, static_cast<std::size_t>(appendUtf8(glyphs_[character], utf8)));
    }
}

bool Terminal::start(std::string& error) {
    if (active_) {
        return true;
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        error = "standard input and output must be a terminal";
        return false;
    }
    chooseLocale();
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0') {
        error = "TERM is not set: the type of the terminal must be known";
        return false;
    }
    // Installed first, so curses keeps out of these signals and the
    // dispositions put back later are the ones the program started with.
    installTerminalSignals(giveBackTerminal);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        restoreSignals();
        error = std::string("the terminal type \"") + type + "\" is unknown";
        return false;
    }
    if (!capabilityPresent("cup")) {
        endwin();
        delscreen(screen);
        restoreSignals();
        error = std::string("the terminal type \"") + type +
                "\" cannot place the cursor; the program needs a full-screen terminal "
                "such as xterm, tmux, screen or the Linux console";
        return false;
    }
    // Every key as typed: no signal keys, no flow control (Ctrl+S would
    // otherwise hold the erase until Ctrl+Q, with nothing on screen to say).
    raw();
    // Turned off so Enter arrives as 0Dh and Ctrl+Enter (a line feed on most
    // terminals) as 0Ah.
    nonl();
    noecho();
    // These modes are the ones taken again after a stop.
    def_prog_mode();
    // The input is read and decoded here, byte by byte, never by curses;
    // curses must not hold back its drawing while keys wait to be read.
    typeahead(-1);
    // The keypad is put into application mode, since only there does it
    // tell its Enter from Ctrl+Enter under tmux.
    keypad(stdscr, FALSE);
    keypadOn_ = keypadSwitch(type, "smkx", linuxApplicationKeypad);
    keypadOff_ = keypadSwitch(type, "rmkx", linuxNumericKeypad);
    std::snprintf(modesOffForSignals, sizeof modesOffForSignals, "%s%s", keypadOff_,
                  pasteMarkingOff);
    sendModes(true);
    intrflush(stdscr, FALSE);
    curs_set(0);
    int colours = 0;
    if (has_colors()) {
        start_color();
        colours = COLORS;
    }
    const int noColourVideo = tigetnum("ncv");
    const bool dimWithColours =
        capabilityPresent("dim") && (noColourVideo < 0 || (noColourVideo & dimVideoBit) == 0);
    colours_ = terminalColoursOf(colours, termname(), dimWithColours);
    for (int byte = 0; byte < 256; ++byte) {
        const auto character = static_cast<uint8_t>(byte);
        glyphs_[character] = closestGlyphOf(character, localeHas);
        cellTexts_[character] = localeTextOf(glyphs_[character]);
    }
    germanLetters_ = localeHas(U'ä') && localeHas(U'ö') && localeHas(U'ü') && localeHas(U'ß');
    decoder_ = KeyDecoder(utf8LocaleActive());
    lastInputAt_ = monotonicMicroseconds();
    keys_ = KeyBuffer();
    active_ = true;
    terminalTaken = 1;
    redrawAll_ = true;
    pairReady_.fill(false);
    adoptSize();
    return true;
}

void Terminal::stop() {
    if (!active_) {
        return;
    }
    restoreSignals();
    terminalTaken = 0;
    active_ = false;
    sendModes(false);
    endwin();
}

void Terminal::sendModes(bool on) {
    putp(on ? keypadOn_ : keypadOff_);
    putp(on ? pasteMarkingOn : pasteMarkingOff);
    std::fflush(stdout);
}

void Terminal::adoptSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row == 0 && size.ws_col == 0 &&
        (LINES != screenRows || COLS != screenColumns)) {
        // A pseudo-terminal that was never given a size: the screen fits.
        resizeterm(screenRows, screenColumns);
    }
    redrawAll_ = true;
}

void Terminal::adoptChangedSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        const bool sized = size.ws_row != 0 || size.ws_col != 0;
        const int rows = sized ? size.ws_row : screenRows;
        const int columns = sized ? size.ws_col : screenColumns;
        if (rows != LINES || columns != COLS) {
            resizeterm(rows, columns);
        }
    }
    redrawAll_ = true;
}

void Terminal::resumeAfterStop() {
    // Whoever had the terminal meanwhile (the shell) may have changed its
    // modes and its screen: curses gives it back and takes it again at the
    // next drawing, which draws everything.
    endwin();
    sendModes(true);
    clearok(curscr, TRUE);
    redrawAll_ = true;
}

bool Terminal::largeEnough() const {
    return LINES >= screenRows && COLS >= screenColumns;
}

void Terminal::showTooSmall() {
    if (shownRows_ == LINES && shownColumns_ == COLS) {
        return;
    }
    shownRows_ = LINES;
    shownColumns_ = COLS;
    wchar_t size[64];
    std::swprintf(size, sizeof size / sizeof size[0], L"%dx%d", COLS, LINES);
    // Short lines, so that even a narrow terminal shows them whole.
    const std::wstring lines[] = {
        std::wstring(L"Das Terminal ist zu klein (") + size + L").",
        germanLetters_ ? L"Nötig sind mindestens 80x25 Zeichen: bitte vergrößern."
                       : L"Noetig sind mindestens 80x25 Zeichen: bitte vergroessern.",
        germanLetters_ ? L"Ein laufendes Löschen geht weiter."
                       : L"Ein laufendes Loeschen geht weiter.",
        germanLetters_ ? L"Esc beendet, ein laufendes Löschen nach Rückfrage."
                       : L"Esc beendet, ein laufendes Loeschen nach Rueckfrage.",
    };
    erase();
    attrset(A_NORMAL);
    // Each line wrapped at blanks to the terminal's width, however narrow.
    int row = 0;
    for (const std::wstring& line : lines) {
        const std::size_t length = line.size();
        std::size_t start = 0;
        while (start < length && row < LINES) {
            std::size_t end = length;
            if (end - start > static_cast<std::size_t>(COLS)) {
                end = start + static_cast<std::size_t>(COLS);
                std::size_t blank = end;
                while (blank > start && line[blank] != L' ') {
                    --blank;
                }
                if (blank > start) {
                    end = blank;
                }
            }
            mvaddnwstr(row, 0, line.c_str() + start, static_cast<int>(end - start));
            ++row;
            start = end;
            while (start < length && line[start] == L' ') {
                ++start;
            }
        }
    }
    refresh();
    redrawAll_ = true;
}

short Terminal::colourPair(int foreground, int background) {
    const int colours = colours_.colours >= cellColours ? cellColours : cellColours / 2;
    const int pair = 1 + foreground + colours * background;
    if (pair >= COLOR_PAIRS || pair >= static_cast<int>(pairReady_.size())) {
        return 0;
    }
    if (!pairReady_[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                  static_cast<short>(background));
        pairReady_[static_cast<std::size_t>(pair)] = true;
    }
    return static_cast<short>(pair);
}

void Terminal::drawCell(int16_t row, int16_t column, Cell cell, bool blinking) {
    const DrawnColours colours = drawnColoursOf(coloursOf(cell.attribute, blinking), colours_);
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colours_.colours > 0) {
        pair = colourPair(colours.foreground, colours.background);
    }
    if (colours.bold) {
        attributes |= A_BOLD;
    }
    if (colours.dim) {
        attributes |= A_DIM;
    }
    if (colours.blink) {
        attributes |= A_BLINK;
    }
    if (colours.reverse) {
        attributes |= A_REVERSE;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(glyphs_[cell.character]), L'\0'};
    cchar_t drawn{};
    setcchar(&drawn, glyph, attributes, pair, nullptr);
    // The bottom right cell cannot move the cursor on; curses reports that
    // as a failure but draws the cell.
    mvadd_wch(row - 1, column - 1, &drawn);
}

void Terminal::draw(const CellScreen& screen) {
    if (!redrawAll_ && screen.revision() == drawnRevision_ && screen.blinking() == drawnBlinking_) {
        return;
    }
    if (redrawAll_) {
        erase();
    }
    const bool recolour = redrawAll_ || screen.blinking() != drawnBlinking_;
    for (int16_t row = 1; row <= screenRows; ++row) {
        for (int16_t column = 1; column <= screenColumns; ++column) {
            const Cell cell = screen.cell(row, column);
            Cell& shown = drawn_[static_cast<std::size_t>((row - 1) * screenColumns + column - 1)];
            if (recolour || cell.character != shown.character ||
                cell.attribute != shown.attribute) {
                drawCell(row, column, cell, screen.blinking());
                shown = cell;
            }
        }
    }
    refresh();
    redrawAll_ = false;
    shownRows_ = 0;
    shownColumns_ = 0;
    drawnRevision_ = screen.revision();
    drawnBlinking_ = screen.blinking();
    lastDraw_ = monotonicMicroseconds();
    keyAnswered_ = false;
}

void Terminal::show(const CellScreen& screen) {
    if (!active_) {
        return;
    }
    if (largeEnough()) {
        draw(screen);
    } else {
        showTooSmall();
    }
}

void Terminal::showWhenDue(const CellScreen& screen) {
    if (active_ && (keyAnswered_ || monotonicMicroseconds() - lastDraw_ >=
                                        microsecondsPerSecond / drawsPerSecond)) {
        show(screen);
    }
}

void Terminal::keep(const DecodedKeys& decoded) {
    for (std::size_t i = 0; i < decoded.count; ++i) {
        // Keys typed while the buffer is full are dropped, as the PC drops
        // them.
        keys_.push(decoded.keys[i]);
    }
}

void Terminal::takeInput(int waitMilliseconds) {
    const int64_t start = monotonicMicroseconds();
    int wait = waitMilliseconds;
    for (std::size_t taken = 0; taken < longestInput;) {
        const Input input = waitForInput(wait);
        uint8_t bytes[readChunk];
        const ssize_t count = input == Input::arrived ? read(STDIN_FILENO, bytes, sizeof bytes) : 0;
        if (count <= 0) {
            // Nothing more came: a key begun is complete as it stands, and
            // a paste is over once it has been quiet long enough.
            const int64_t quietMicroseconds = monotonicMicroseconds() - lastInputAt_;
            keep(decoder_.finish(static_cast<int>(
                std::min<int64_t>(quietMicroseconds / 1000, std::numeric_limits<int>::max()))));
            // A terminal that hung up answers at once: wait all the same.
            const int64_t waited = monotonicMicroseconds() - start;
            if (input != Input::none && taken == 0 && waited < waitMilliseconds * 1000) {
                sleepFor(static_cast<double>(waitMilliseconds * 1000 - waited) / 1e6);
            }
            return;
        }
        lastInputAt_ = monotonicMicroseconds();
        for (ssize_t i = 0; i < count; ++i) {
            keep(decoder_.take(bytes[i]));
        }
        taken += static_cast<std::size_t>(count);
        // Everything the terminal has is taken; a key begun waits a moment
        // for the rest of its bytes.
        wait = decoder_.awaitingRest() ? escapeDelayMilliseconds : 0;
    }
}

KeyText Terminal::takeKey(bool waiting) {
    if (keys_.empty() || largeEnough()) {
        return keys_.pop();
    }
    // Nobody sees what a key would do on a screen that is not shown: only
    // Esc acts, and during the erase only once its question can be seen.
    if (isEsc(keys_.front())) {
        return waiting ? keys_.pop() : KeyText();
    }
    keys_.pop();
    KeyText unmapped;
    unmapped.append('\0').append(unmappedScanCode);
    return unmapped;
}

KeyText Terminal::pollKey(const CellScreen& screen) {
    if (!active_) {
        return KeyText();
    }
    if (continuedSinceAsked()) {
        resumeAfterStop();
    }
    if (resizedSinceAsked()) {
        adoptChangedSize();
    }
    if (redrawAll_) {
        show(screen);
    }
    const bool waiting = lastPollEmpty_ && screen.revision() == revisionAtPoll_;
    takeInput(0);
    if (waiting && keys_.empty()) {
        takeInput(idleWaitMilliseconds);
    }
    const KeyText key = takeKey(waiting);
    if (!key.empty()) {
        keyAnswered_ = true;
    }
    lastPollEmpty_ = key.empty();
    revisionAtPoll_ = screen.revision();
    return key;
}

void Terminal::discardTypedKeys(const CellScreen& screen) {
    if (!active_) {
        return;
    }
    show(screen);
    // Decoded, not thrown away unread, so that a paste or an escape
    // sequence in progress still ends as one key.
    takeInput(0);
    keys_ = KeyBuffer();
}

void Terminal::bell() {
    if (active_) {
        beep();
    }
}
