#include "platform/linux/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/linux/cell_colours.h"
#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/terminal_keys.h"
#include "platform/linux/utf8_locale.h"

namespace {
// Short enough that Esc answers at once, long enough for the bytes of an
// escape sequence to arrive together.
constexpr int escapeDelayMilliseconds = 30;
// Two empty polls closer together than this mean the program does nothing
// but wait for a key (the erase polls only after hundreds of blocks); it then
// waits this long for one instead of spinning.
constexpr int64_t busyPollMicroseconds = 200;
constexpr int idleWaitMilliseconds = 20;
constexpr int smallTerminalWaitMilliseconds = 250;

// Signals after which the terminal must be given back before the program
// ends: the ways it is told to stop, and the crashes.
constexpr int restoringSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                    SIGABRT, SIGBUS,  SIGFPE, SIGILL};
constexpr std::size_t restoringSignalCount = sizeof restoringSignals / sizeof restoringSignals[0];

// The signal handlers give the terminal back; they need to know whether it
// is taken. What the signals did before is put back when it is given back.
volatile std::sig_atomic_t terminalTaken = 0;
struct sigaction previousActions[restoringSignalCount];

void restoreAndRaise(int signal) {
    if (terminalTaken != 0) {
        terminalTaken = 0;
        endwin();
    }
    // The handler was reset on entry, so the signal now does what it would
    // have done without us, once this handler returns.
    std::raise(signal);
}

void installRestoringHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < restoringSignalCount; ++i) {
        sigaction(restoringSignals[i], &action, &previousActions[i]);
    }
}

void restorePreviousHandlers() {
    for (std::size_t i = 0; i < restoringSignalCount; ++i) {
        sigaction(restoringSignals[i], &previousActions[i], nullptr);
    }
}

int64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

TerminalInput readInput() {
    wint_t value = 0;
    switch (get_wch(&value)) {
        case OK:
            return TerminalInput::character(static_cast<int>(value));
        case KEY_CODE_YES:
            return TerminalInput::functionKey(static_cast<int>(value));
        default:
            return TerminalInput();
    }
}

// The rest of an escape sequence: only what has already arrived.
class WaitingInput final : public TerminalInputSource {
  public:
    TerminalInput nextWaiting() override {
        timeout(0);
        return readInput();
    }
    void unread(TerminalInput input) override {
        if (input.kind == TerminalInput::Kind::character) {
            unget_wch(static_cast<wchar_t>(input.value));
        } else if (input.kind == TerminalInput::Kind::functionKey) {
            ungetch(input.value);
        }
    }
};

constexpr int cellColours = 16;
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
    // Installed first, so curses keeps out of these signals and the
    // dispositions put back later are the ones the program started with.
    installRestoringHandlers();
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        restorePreviousHandlers();
        error = "cannot use this terminal (is TERM set?)";
        return false;
    }
    set_escdelay(escapeDelayMilliseconds);
    // Ctrl+C still interrupts: the handlers below give the terminal back.
    cbreak();
    // Turned off so Enter arrives as 0Dh and Ctrl+Enter (a line feed on most
    // terminals) as 0Ah.
    nonl();
    noecho();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
        start_color();
    }
    active_ = true;
    terminalTaken = 1;
    redrawAll_ = true;
    pairReady_.fill(false);
    return true;
}

void Terminal::stop() {
    if (!active_) {
        return;
    }
    restorePreviousHandlers();
    terminalTaken = 0;
    active_ = false;
    endwin();
}

bool Terminal::largeEnough() const {
    return LINES >= screenRows && COLS >= screenColumns;
}

void Terminal::waitUntilLargeEnough() {
    while (!largeEnough()) {
        erase();
        attrset(A_NORMAL);
        mvaddstr(0, 0,
                 utf8_ ? "Bitte das Terminal auf mindestens 80x25 Zeichen vergrößern."
                       : "Bitte das Terminal auf mindestens 80x25 Zeichen vergroessern.");
        mvprintw(1, 0, "(jetzt %dx%d)", COLS, LINES);
        refresh();
        // Keys typed meanwhile are dropped: nobody can see what they would do.
        timeout(smallTerminalWaitMilliseconds);
        getch();
    }
    redrawAll_ = true;
}

short Terminal::colourPair(int foreground, int background) {
    const int colours = COLORS >= cellColours ? cellColours : cellColours / 2;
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
    const CellColours colours = coloursOf(cell.attribute, blinking);
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (has_colors()) {
        bool brightForeground = false;
        bool brightBackground = false;
        const int foreground = cursesColourOf(colours.foreground, COLORS, brightForeground);
        const int background = cursesColourOf(colours.background, COLORS, brightBackground);
        pair = colourPair(foreground, background);
        if (brightForeground) {
            attributes |= A_BOLD;
        }
    }
    if (colours.blink) {
        attributes |= A_BLINK;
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

void Terminal::show(const CellScreen& screen) {
    if (!active_) {
        return;
    }
    if (!largeEnough()) {
        waitUntilLargeEnough();
    }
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
    drawnRevision_ = screen.revision();
    drawnBlinking_ = screen.blinking();
}

KeyText Terminal::pollKey(const CellScreen& screen) {
    if (!active_) {
        return KeyText();
    }
    show(screen);
    const int64_t now = monotonicMicroseconds();
    timeout(now - lastEmptyPoll_ < busyPollMicroseconds ? idleWaitMilliseconds : 0);
    const TerminalInput first = readInput();
    if (first.kind == TerminalInput::Kind::functionKey && first.value == KEY_RESIZE) {
        redrawAll_ = true;
        show(screen);
    }
    KeyText key;
    if (first.kind != TerminalInput::Kind::none) {
        WaitingInput more;
        key = decodeKey(first, more);
    }
    lastEmptyPoll_ = key.empty() ? monotonicMicroseconds() : 0;
    return key;
}

void Terminal::bell() {
    if (active_) {
        beep();
    }
}
