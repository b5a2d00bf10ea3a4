/*
 * Ties the emulated PC to the Linux terminal, speaker, clock and drive sanitizers. A run begins
 * with either start(), which takes the terminal, or startWithoutTerminal(), which sets up the
 * locale and signal handling for printed lines; stop() undoes both. Screen and key calls pass the
 * emulated screen to the terminal. Messages that arrive while the terminal is active are held
 * until stop(). Sanitize calls first turn a BIOS drive number into a place in the sanitizer list.
 */
#include "platform/linux/linux_platform.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/huge_page_memory.h"
#include "platform/linux/terminal/character_set.h"
#include "platform/linux/terminal/terminal_signals.h"

namespace {
constexpr double ticksPerSecond = 18.2;
}  // namespace

LinuxPlatform::LinuxPlatform(double reportLockWait)
    : EmulatedPc(std::make_unique<HugePageMemory>(ConventionalMemory::bytes)),
      speaker_([this] { terminal_.bell(); }),
      report_(reportLockWait) {
    diskService().compareOnWorkers(processorsAvailable());
}

bool LinuxPlatform::start(std::string& error) {
    // On failure the speaker stays unopened and the terminal's reason is left in `error`.
    if (!terminal_.start(error)) {
        return false;
    }
    speaker_.open();
    return true;
}

void LinuxPlatform::startWithoutTerminal() {
    // The lines printed instead of the screen are in the locale's character set.
    chooseLocale();
    // No terminal to give back when a signal ends the program.
    installTerminalSignals([] {});
    signalsWithoutTerminal_ = true;
    speaker_.open();
}

void LinuxPlatform::stop() {
    // The terminal goes first, so that the held messages land on the screen the user gets back.
    terminal_.stop();
    if (signalsWithoutTerminal_) {
        restoreSignals();
        signalsWithoutTerminal_ = false;
    }
    for (const std::string& message : heldMessages_) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    // A second stop() then prints nothing twice.
    heldMessages_.clear();
}

namespace {
// The bytes in the locale's character set, each as the terminal would show it.
std::string localeLineOf(const char* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps byte DBh at 219 where char is signed and would hold -37.
        text += localeTextOf(closestGlyphOf(static_cast<uint8_t>(bytes[i]), localeHas));
    }
    return text;
}
}  // namespace

void LinuxPlatform::printLine(const char* bytes, uint16_t length) {
    std::printf("%s\n", localeLineOf(bytes, length).c_str());
    std::fflush(stdout);
}

std::vector<std::string> LinuxPlatform::screenLines() const {
    std::vector<std::string> lines;
    std::size_t lastShown = 0;
    for (int16_t row = 1; row <= screenRows; ++row) {
        std::string line;
        // Counted in bytes, not columns, since one cell's text may take several bytes in UTF-8;
        // cutting there drops trailing blanks without splitting a character.
        std::size_t shownLength = 0;
        for (int16_t column = 1; column <= screenColumns; ++column) {
            const std::string& shown = terminal_.textOf(screen().cell(row, column).character);
            line += shown;
            if (shown != " ") {
                shownLength = line.size();
            }
        }
        line.resize(shownLength);
        lines.push_back(line);
        if (shownLength > 0) {
            lastShown = lines.size();
        }
    }
    // Blank rows at the bottom go, those in between stay: with text in rows 1 and 3 alone, three
    // lines remain, the second empty. A blank screen gives none.
    lines.resize(lastShown);
    return lines;
}

void LinuxPlatform::showScreen(ScreenShow when) {
    if (when == ScreenShow::now) {
        terminal_.show(screen());
    } else {
        terminal_.showWhenDue(screen());
    }
}

bool LinuxPlatform::stopRequested() {
    return stopSignalArrived();
}

DiskVeto LinuxPlatform::eraseVeto(uint8_t driveNumber) {
    // Without a check set, no drive is vetoed, not even one below the hard disks.
    if (!eraseCheck_) {
        return DiskVeto::none;
    }
    // No drive below the hard disks is ever the program's to erase.
    if (driveNumber < firstHardDisk) {
        return DiskVeto::inUse;
    }
    return eraseCheck_(static_cast<std::size_t>(driveNumber - firstHardDisk));
}

DriveSanitize* LinuxPlatform::sanitizerOf(uint8_t driveNumber) {
    // For a drive below firstHardDisk this wraps to a huge index, so the range test must come
    // before any use of it.
    const std::size_t disk = static_cast<std::size_t>(driveNumber - firstHardDisk);
    if (driveNumber < firstHardDisk || disk >= sanitizers_.size() ||
        diskService().released(driveNumber)) {
        return nullptr;
    }
    return sanitizers_[disk];
}

SanitizeOffer LinuxPlatform::sanitizeOffer(uint8_t driveNumber) {
    const DriveSanitize* sanitizer = sanitizerOf(driveNumber);
    return sanitizer == nullptr ? SanitizeOffer{} : sanitizer->offer();
}

SanitizeProgress LinuxPlatform::startSanitize(uint8_t driveNumber, SanitizeMethod method) {
    DriveSanitize* sanitizer = sanitizerOf(driveNumber);
    if (sanitizer == nullptr) {
        return {SanitizeState::refused, 0, false};
    }
    return sanitizer->start(method);
}

SanitizeProgress LinuxPlatform::sanitizeProgress(uint8_t driveNumber) {
    DriveSanitize* sanitizer = sanitizerOf(driveNumber);
    if (sanitizer == nullptr) {
        // Failed rather than refused: progress is asked of a run already started, whose drive may
        // have been released since.
        return {SanitizeState::failed, 0, false};
    }
    // Paces a caller that polls in a loop to at most four polls a second, blocking its thread
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return sanitizer->poll();
}

KeyText LinuxPlatform::pollKey() {
    return terminal_.pollKey(screen());
}

void LinuxPlatform::discardTypedKeys() {
    terminal_.discardTypedKeys(screen());
}

void LinuxPlatform::playTone(int16_t frequency, float ticks) {
    // Ticks become seconds: 9.1 ticks last 9.1 / 18.2 = 0.5 s.
    speaker_.play(frequency, static_cast<double>(ticks) / ticksPerSecond);
}

TimeOfDay LinuxPlatform::readTimeOfDay() {
    return localTimeOfDay();
}

CalendarDate LinuxPlatform::readDate() {
    return localDate();
}

void LinuxPlatform::printMessage(const char* message) {
    if (terminal_.active()) {
        heldMessages_.emplace_back(message);
    } else {
        std::fprintf(stderr, "%s\n", message);
    }
}
