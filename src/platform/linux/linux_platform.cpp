#include "platform/linux/linux_platform.h"

#include <cstdio>
#include <cstring>

#include "platform/linux/terminal/cp437_glyphs.h"
#include "platform/linux/terminal/terminal_signals.h"

namespace {
constexpr double ticksPerSecond = 18.2;
constexpr uint8_t readSectors = 0x02;
constexpr uint8_t writeSectors = 0x03;
constexpr uint8_t extendedRead = 0x42;
constexpr uint8_t extendedWrite = 0x43;
// The packet's first sector number, behind size, reserved byte, count and
// buffer address.
constexpr uint16_t packetSectorOffset = 8;
}  // namespace

LinuxPlatform::LinuxPlatform() : speaker_([this] { terminal_.bell(); }) {}

bool LinuxPlatform::start(std::string& error) {
    if (!terminal_.start(error)) {
        return false;
    }
    speaker_.open();
    return true;
}

void LinuxPlatform::startWithoutTerminal() {
    // No terminal to give back when a signal ends the program.
    installTerminalSignals([] {});
    signalsWithoutTerminal_ = true;
    speaker_.open();
}

void LinuxPlatform::stop() {
    terminal_.stop();
    if (signalsWithoutTerminal_) {
        restoreSignals();
        signalsWithoutTerminal_ = false;
    }
    for (const std::string& message : heldMessages_) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    heldMessages_.clear();
}

namespace {
std::string utf8Of(const char* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        char utf8[4];
        text.append(utf8, static_cast<std::size_t>(
                              appendUtf8(glyphOf(static_cast<uint8_t>(bytes[i])), utf8)));
    }
    return text;
}
}  // namespace

void LinuxPlatform::printLine(const char* bytes, uint16_t length) {
    std::printf("%s\n", utf8Of(bytes, length).c_str());
    std::fflush(stdout);
}

std::vector<std::string> LinuxPlatform::screenLines() const {
    std::vector<std::string> lines;
    std::size_t lastShown = 0;
    for (int16_t row = 1; row <= screenRows; ++row) {
        std::string line;
        std::size_t shownLength = 0;
        for (int16_t column = 1; column <= screenColumns; ++column) {
            char utf8[4];
            const uint8_t character = screen().cell(row, column).character;
            line.append(utf8, static_cast<std::size_t>(appendUtf8(glyphOf(character), utf8)));
            if (glyphOf(character) != U' ') {
                shownLength = line.size();
            }
        }
        line.resize(shownLength);
        lines.push_back(line);
        if (shownLength > 0) {
            lastShown = lines.size();
        }
    }
    lines.resize(lastShown);
    return lines;
}

void LinuxPlatform::callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) {
    const uint8_t function = highByte(in.ax);
    if (interrupt == diskInterrupt) {
        const bool extended = function == extendedRead || function == extendedWrite;
        if (extended) {
            uint64_t firstSector = 0;
            std::memcpy(
                &firstSector,
                memory().at(FarAddress{in.ds, static_cast<uint16_t>(in.si + packetSectorOffset)}),
                sizeof firstSector);
            showBeforeTransfer(lowByte(in.dx), function == extendedWrite, firstSector);
        } else if (function == readSectors || function == writeSectors) {
            // Cylinder, head and sector in their order on the disk.
            const uint64_t cylinder = highByte(in.cx) | ((lowByte(in.cx) & 0xC0u) << 2);
            const uint64_t place =
                ((cylinder << 8) + highByte(in.dx)) << 6 | (lowByte(in.cx) & 0x3Fu);
            showBeforeTransfer(lowByte(in.dx), function == writeSectors, place);
        }
    }
    EmulatedPc::callBios(interrupt, in, out);
}

bool LinuxPlatform::writeBlockRun(const BlockRun& run) {
    showBeforeTransfer(run.driveNumber, true, static_cast<uint64_t>(run.firstSector));
    return EmulatedPc::writeBlockRun(run);
}

bool LinuxPlatform::readBlockRun(const BlockRun& run) {
    showBeforeTransfer(run.driveNumber, false, static_cast<uint64_t>(run.firstSector));
    return EmulatedPc::readBlockRun(run);
}

void LinuxPlatform::showBeforeTransfer(uint8_t drive, bool write, uint64_t firstSector) {
    const bool continues = drive == lastTransfer_.drive && write == lastTransfer_.write &&
                           firstSector > lastTransfer_.firstSector;
    lastTransfer_ = {drive, write, firstSector};
    if (continues) {
        terminal_.showWhenDue(screen());
    } else {
        terminal_.show(screen());
    }
}

bool LinuxPlatform::stopRequested() {
    return stopSignalArrived();
}

bool LinuxPlatform::mayEraseDisk(uint8_t driveNumber) {
    if (!eraseCheck_) {
        return true;
    }
    return driveNumber >= firstHardDisk &&
           eraseCheck_(static_cast<std::size_t>(driveNumber - firstHardDisk));
}

KeyText LinuxPlatform::pollKey() {
    return terminal_.pollKey(screen());
}

void LinuxPlatform::playTone(int16_t frequency, float ticks) {
    // What the program printed before the tone is seen while it sounds.
    terminal_.show(screen());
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
