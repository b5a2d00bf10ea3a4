#include "platform/linux/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/linux/speaker.h"
#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/terminal/terminal_signals.h"
#include "platform/linux/terminal/utf8_locale.h"

namespace {
// Short enough that Esc answers at once, long enough for the bytes of an
// escape sequence to arrive together.
constexpr int escapeDelayMilliseconds = 30;
// A program that polls again after an empty poll without having drawn
// anything meanwhile does nothing but wait for a key (the erase polls once
// per hand-over, and draws its progress before each); it then waits this
// long for one instead of spinning.
constexpr int idleWaitMilliseconds = 20;
constexpr int64_t microsecondsPerSecond = 1000000;
// Input units read at one poll at most: a paste of a few pages, most of it
// dropped by the full key buffer.
constexpr int longestInput = 16384;
constexpr int cellColours = 16;
constexpr int dimVideoBit = 16;  // of the terminal's no_color_video

// The signal handlers give the terminal back; they need to know whether it
// is taken, and how its keypad is switched back.
volatile std::sig_atomic_t terminalTaken = 0;
const char* volatile keypadOffForSignals = "";

void giveBackTerminal() {
    if (terminalTaken != 0) {
        terminalTaken = 0;
        const char* keypadOff = keypadOffForSignals;
        if (write(STDOUT_FILENO, keypadOff, std::strlen(keypadOff)) < 0) {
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

// The rest of an escape sequence, waiting a moment for each unit.
class WaitingInput final : public TerminalInputSource {
  public:
    TerminalInput nextWaiting() override {
        timeout(escapeDelayMilliseconds);
        wint_t value = 0;
        const int result = get_wch(&value);
        timeout(0);
        if (result == OK) {
            return TerminalInput::character(static_cast<int>(value));
        }
        if (result == KEY_CODE_YES) {
            resized = true;
        }
        return TerminalInput();
    }
    void unread(TerminalInput input) override {
        if (input.kind == TerminalInput::Kind::character) {
            unget_wch(static_cast<wchar_t>(input.value));
        }
    }

    bool resized = false;
};

bool isEsc(const KeyText& key) {
    return key.length == 1 && key.bytes[0] == '\x1b';
}
}  // namespace

bool Terminal::start(std::string& error) {
    if (active_) {
        return true;
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        error = "standard input and output must be a terminal";
        return false;
    }
    utf8_ = chooseUtf8Locale();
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
    // The key sequences are decoded here, in every keypad mode; the keypad
    // is put into application mode all the same, since only there does it
    // tell its Enter from Ctrl+Enter under tmux.
    keypad(stdscr, FALSE);
    keypadOn_ = keypadSwitch(type, "smkx", linuxApplicationKeypad);
    keypadOff_ = keypadSwitch(type, "rmkx", linuxNumericKeypad);
    putp(keypadOn_);
    std::fflush(stdout);
    keypadOffForSignals = keypadOff_;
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
    putp(keypadOff_);
    endwin();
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

bool Terminal::largeEnough() const {
    return LINES >= screenRows && COLS >= screenColumns;
}

void Terminal::showTooSmall() {
    if (shownRows_ == LINES && shownColumns_ == COLS) {
        return;
    }
    shownRows_ = LINES;
    shownColumns_ = COLS;
    char size[64];
    std::snprintf(size, sizeof size, "%dx%d", COLS, LINES);
    // Short lines, so that even a narrow terminal shows them whole.
    const std::string lines[] = {
        std::string("Das Terminal ist zu klein (") + size + ").",
        utf8_ ? "Nötig sind mindestens 80x25 Zeichen: bitte vergrößern."
              : "Noetig sind mindestens 80x25 Zeichen: bitte vergroessern.",
        utf8_ ? "Ein laufendes Löschen geht weiter." : "Ein laufendes Loeschen geht weiter.",
        utf8_ ? "Esc beendet, ein laufendes Löschen nach Rückfrage."
              : "Esc beendet, ein laufendes Loeschen nach Rueckfrage.",
    };
    erase();
    attrset(A_NORMAL);
    // Each line wrapped at blanks to the terminal's width, however narrow.
    int row = 0;
    for (const std::string& line : lines) {
        wchar_t wide[screenColumns];
        const std::size_t length = std::mbstowcs(wide, line.c_str(), screenColumns);
        if (length == static_cast<std::size_t>(-1)) {
            continue;
        }
        std::size_t start = 0;
        while (start < length && row < LINES) {
            std::size_t end = length;
            if (end - start > static_cast<std::size_t>(COLS)) {
                end = start + static_cast<std::size_t>(COLS);
                std::size_t blank = end;
                while (blank > start && wide[blank] != L' ') {
                    --blank;
                }
                if (blank > start) {
                    end = blank;
                }
            }
            mvaddnwstr(row, 0, wide + start, static_cast<int>(end - start));
            ++row;
            start = end;
            while (start < length && wide[start] == L' ') {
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
    wchar_t glyph[2] = {static_cast<wchar_t>(glyphOf(cell.character)), L'\0'};
    if (!utf8_) {
        glyph[0] = static_cast<wchar_t>(asciiStandInOf(cell.character));
    }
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

void Terminal::collectKeys(int waitMilliseconds) {
    WaitingInput more;
    const int64_t start = monotonicMicroseconds();
    timeout(waitMilliseconds);
    for (int i = 0; i < longestInput; ++i) {
        wint_t value = 0;
        const int result = get_wch(&value);
        timeout(0);
        if (result == ERR) {
            // A terminal that hung up answers at once: wait all the same.
            const int64_t waited = monotonicMicroseconds() - start;
            if (i == 0 && waited < waitMilliseconds * 1000) {
                sleepFor(static_cast<double>(waitMilliseconds * 1000 - waited) / 1e6);
            }
            break;
        }
        if (result == KEY_CODE_YES) {
            more.resized = more.resized || value == KEY_RESIZE;
            continue;
        }
        // Keys typed while the buffer is full are dropped, as the PC drops
        // them.
        keys_.push(decodeKey(TerminalInput::character(static_cast<int>(value)), more));
    }
    if (more.resized) {
        adoptSize();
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
    const bool waiting = lastPollEmpty_ && screen.revision() == revisionAtPoll_;
    collectKeys(0);
    if (waiting && keys_.empty()) {
        show(screen);
        collectKeys(idleWaitMilliseconds);
    } else {
        showWhenDue(screen);
    }
    const KeyText key = takeKey(waiting);
    if (!key.empty()) {
        keyAnswered_ = true;
    }
    lastPollEmpty_ = key.empty();
    revisionAtPoll_ = screen.revision();
    return key;
}

void Terminal::bell() {
    if (active_) {
        beep();
    }
}
