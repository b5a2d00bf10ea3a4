#include "platform/dos/dos_platform.h"

#include "platform/bios_calls.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/real_mode.h"

using namespace real_mode;

namespace {
inline constexpr uint16_t textScreenSegment = 0xB800;
inline constexpr uint16_t biosDataSegment = 0x0040;
inline constexpr uint16_t tickCountOffset = 0x006C;

// The .COM keeps its one 64 KiB segment; everything else is handed back to
// DOS and then taken as one arena for the buffers.
inline constexpr uint16_t programParagraphs = 0x1000;
// ISA DMA cannot cross a 64 KiB boundary of physical memory, and some BIOSes
// refuse a buffer that does (status 09h): no block crosses one.
inline constexpr uint32_t dmaPageParagraphs = 0x1000;

inline constexpr uint32_t pitHertz = 1193182;
inline constexpr uint16_t pitChannel2 = 0x42;
inline constexpr uint16_t pitControl = 0x43;
// Channel 2, low then high byte, square wave.
inline constexpr uint8_t pitSquareWaveChannel2 = 0xB6;
inline constexpr uint16_t speakerPort = 0x61;
inline constexpr uint8_t speakerGateAndData = 0x03;

inline constexpr uint16_t standardOutput = 1;
inline constexpr uint16_t standardError = 2;

uint16_t paragraphsFor(uint16_t bytes) {
    return static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) / 16);
}

uint32_t readTickCount() {
    setFs(biosDataSegment);
    return loadFs32(tickCountOffset);
}

// Waits until the tick count has changed `ticks` times; counting changes
// rather than differences keeps the wait right across midnight.
uint32_t waitTicks(uint32_t ticks) {
    uint32_t seen = readTickCount();
    while (ticks > 0) {
        const uint32_t now = readTickCount();
        if (now != seen) {
            seen = now;
            --ticks;
        }
    }
    return seen;
}
}  // namespace

void DosPlatform::start() {
    BiosRegisters in;
    in.ax = makeWord(dos_function::getVersion, 0);
    const BiosRegisters version = dos(in);
    dosVersion_ = static_cast<uint16_t>(lowByte(version.ax) * 100 + highByte(version.ax));

    // The handlers of the run. A critical error fails the DOS call instead
    // of asking "Abort, Retry, Fail"; Ctrl+C and Ctrl+Break do not end the
    // program at its next DOS call, which would leave disks half erased
    // without a report: the operator aborts with Esc.
    in = BiosRegisters{};
    in.ax = makeWord(dos_function::setVector, dos_vector::criticalError);
    in.ds = programSegment();
    in.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&failCriticalError));
    dos(in);
    in.ax = makeWord(dos_function::setVector, dos_vector::breakHandler);
    in.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&ignoreBreak));
    dos(in);

    // The cursor shape to give back at the end.
    in = BiosRegisters{};
    in.ax = makeWord(video_function::readCursor, 0);
    BiosRegisters out;
    biosInterrupt10(&in, &out);
    cursorShape_ = out.cx;
}

void DosPlatform::finish(int16_t row, int16_t column) {
    stopTone();
    // A program that could not start leaves DOS's screen and cursor alone.
    if (!screenTaken_) {
        return;
    }
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(video_function::setCursorPosition, 0);
    in.dx = makeWord(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
    biosInterrupt10(&in, &out);
    in = BiosRegisters{};
    in.ax = makeWord(video_function::setCursorShape, 0);
    in.cx = cursorShape_;
    biosInterrupt10(&in, &out);
}

void DosPlatform::callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) {
    if (interrupt == videoInterrupt) {
        biosInterrupt10(&in, &out);
        // A mode set shows the BIOS's cursor; the program shows none.
        if (highByte(in.ax) == video_function::setMode) {
            cursorShown_ = true;
        }
    } else if (interrupt == diskInterrupt) {
        if (released(lowByte(in.dx))) {
            out = in;
            out.ax = makeWord(bios_status::driveNotReady, 0);
            out.flags = carryFlag;
            return;
        }
        biosInterrupt13(&in, &out);
    } else {
        // No other interrupt is the program's to raise: answer as a BIOS
        // does for a function it lacks.
        out = in;
        out.ax = makeWord(bios_status::badCommand, lowByte(in.ax));
        out.flags = carryFlag;
    }
}

// The BIOS writes before it returns: there is nothing to flush.
uint16_t DosPlatform::flushDisk(uint8_t driveNumber) {
    return released(driveNumber) ? makeWord(bios_status::driveNotReady, 0) : 0;
}

void DosPlatform::releaseDisk(uint8_t driveNumber) {
    if (driveNumber >= firstHardDisk) {
        const uint8_t index = driveNumber - firstHardDisk;
        releasedDrives_[index / 32] |= 1u << (index % 32);
    }
}

bool DosPlatform::released(uint8_t driveNumber) const {
    if (driveNumber < firstHardDisk) {
        return false;
    }
    const uint8_t index = driveNumber - firstHardDisk;
    return (releasedDrives_[index / 32] & (1u << (index % 32))) != 0;
}

FarAddress DosPlatform::allocateConventional(uint16_t bytes) {
    if (!arenaTaken_) {
        arenaTaken_ = true;
        BiosRegisters in;
        in.ax = makeWord(dos_function::resizeBlock, 0);
        in.es = programSegment();
        in.bx = programParagraphs;
        dos(in);
        in = BiosRegisters{};
        in.ax = makeWord(dos_function::allocate, 0);
        in.bx = largestRequest;
        const uint16_t largest = dos(in).bx;
        in.bx = largest;
        const BiosRegisters arena = dos(in);
        if (!callFailed(arena) && largest > 0) {
            arenaNext_ = arena.ax;
            arenaEnd_ = static_cast<uint32_t>(arena.ax) + largest;
        }
    }
    const uint32_t paragraphs = paragraphsFor(bytes);
    uint32_t segment = arenaNext_;
    if (segment / dmaPageParagraphs != (segment + paragraphs - 1) / dmaPageParagraphs) {
        segment = (segment / dmaPageParagraphs + 1) * dmaPageParagraphs;
    }
    if (paragraphs == 0 || segment + paragraphs > arenaEnd_) {
        return FarAddress{};
    }
    arenaNext_ = segment + paragraphs;
    return FarAddress{static_cast<uint16_t>(segment), 0};
}

void DosPlatform::copyToFar(FarAddress target, const void* source, uint16_t bytes) {
    const auto* from = static_cast<const uint8_t*>(source);
    setGs(target.segment);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t value;
        __builtin_memcpy(&value, from + i, 4);
        storeGs32(target.offset + i, value);
    }
    for (; i < bytes; ++i) {
        storeGs8(target.offset + i, from[i]);
    }
}

void DosPlatform::copyFromFar(void* target, FarAddress source, uint16_t bytes) {
    auto* to = static_cast<uint8_t*>(target);
    setFs(source.segment);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        const uint32_t value = loadFs32(source.offset + i);
        __builtin_memcpy(to + i, &value, 4);
    }
    for (; i < bytes; ++i) {
        to[i] = loadFs8(source.offset + i);
    }
}

void DosPlatform::fillFar(FarAddress target, uint8_t value, uint16_t bytes) {
    const uint32_t pattern = value * 0x01010101u;
    setGs(target.segment);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        storeGs32(target.offset + i, pattern);
    }
    for (; i < bytes; ++i) {
        storeGs8(target.offset + i, value);
    }
}

void DosPlatform::complementFar(FarAddress target, uint16_t bytes) {
    setGs(target.segment);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        storeGs32(target.offset + i, ~loadGs32(target.offset + i));
    }
    for (; i < bytes; ++i) {
        storeGs8(target.offset + i, static_cast<uint8_t>(~loadGs8(target.offset + i)));
    }
}

bool DosPlatform::equalFar(FarAddress a, FarAddress b, uint16_t bytes) {
    setFs(a.segment);
    setGs(b.segment);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        if (loadFs32(a.offset + i) != loadGs32(b.offset + i)) {
            return false;
        }
    }
    for (; i < bytes; ++i) {
        if (loadFs8(a.offset + i) != loadGs8(b.offset + i)) {
            return false;
        }
    }
    return true;
}

void DosPlatform::hideCursor() {
    if (!cursorShown_) {
        return;
    }
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(video_function::setCursorShape, 0);
    in.cx = video_function::hiddenCursorShape;
    biosInterrupt10(&in, &out);
    cursorShown_ = false;
}

void DosPlatform::putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) {
    screenTaken_ = true;
    hideCursor();
    const uint32_t cell = static_cast<uint32_t>((row - 1) * screenColumns + (column - 1));
    setGs(textScreenSegment);
    storeGs16(cell * 2, makeWord(attribute, character));
}

KeyText DosPlatform::pollKey() {
    hideCursor();
    BiosRegisters in;
    BiosRegisters out;
    in.ax = makeWord(keyboard_function::peekKey, 0);
    biosInterrupt16(&in, &out);
    if ((out.flags & zeroFlag) != 0) {
        return KeyText{};
    }
    in.ax = makeWord(keyboard_function::readKey, 0);
    biosInterrupt16(&in, &out);
    return keyFromBios(out.ax);
}

void DosPlatform::discardTypedKeys() {
    while (!pollKey().empty()) {
    }
}

void DosPlatform::stopTone() {
    writePort(speakerPort, readPort(speakerPort) & static_cast<uint8_t>(~speakerGateAndData));
}

void DosPlatform::playTone(int16_t frequency, float ticks) {
    // Tones last whole clock ticks. A tone begins at a tick's start, so that
    // it lasts its full length; one that follows another within the same
    // tick goes straight on.
    const auto wholeTicks = static_cast<uint32_t>(ticks + 0.5f);
    if (wholeTicks == 0) {
        return;
    }
    if (readTickCount() != lastToneEnd_) {
        waitTicks(1);
    }
    if (frequency > 0) {
        uint32_t divisor = pitHertz / static_cast<uint32_t>(frequency);
        if (divisor > 0xFFFF) {
            divisor = 0xFFFF;
        }
        writePort(pitControl, pitSquareWaveChannel2);
        writePort(pitChannel2, lowByte(static_cast<uint16_t>(divisor)));
        writePort(pitChannel2, highByte(static_cast<uint16_t>(divisor)));
        writePort(speakerPort, readPort(speakerPort) | speakerGateAndData);
    }
    lastToneEnd_ = waitTicks(wholeTicks);
    if (frequency > 0) {
        stopTone();
    }
}

TimeOfDay DosPlatform::readTimeOfDay() {
    BiosRegisters in;
    in.ax = makeWord(dos_function::getTime, 0);
    const BiosRegisters out = dos(in);
    TimeOfDay time;
    time.hours = highByte(out.cx);
    time.minutes = lowByte(out.cx);
    time.seconds = highByte(out.dx);
    time.hundredths = lowByte(out.dx);
    return time;
}

float DosPlatform::readClockSeconds() {
    const TimeOfDay time = readTimeOfDay();
    const int32_t hundredths =
        ((static_cast<int32_t>(time.hours) * 60 + time.minutes) * 60 + time.seconds) * 100 +
        time.hundredths;
    return static_cast<float>(hundredths) / 100.0f;
}

CalendarDate DosPlatform::readDate() {
    BiosRegisters in;
    in.ax = makeWord(dos_function::getDate, 0);
    const BiosRegisters out = dos(in);
    CalendarDate date;
    date.year = static_cast<int16_t>(out.cx);
    date.month = highByte(out.dx);
    date.day = lowByte(out.dx);
    return date;
}

void DosPlatform::seedRandom(float seed) {
    uint32_t bits = 0;
    __builtin_memcpy(&bits, &seed, sizeof bits);
    // Any state but zero: xorshift stays at zero once there.
    randomState_ = (static_cast<uint64_t>(bits) << 1) | 1;
}

double DosPlatform::nextRandom() {
    // xorshift64*: 64 bits of state, the upper 53 bits of the scrambled
    // output scaled into [0, 1).
    randomState_ ^= randomState_ >> 12;
    randomState_ ^= randomState_ << 25;
    randomState_ ^= randomState_ >> 27;
    const uint64_t output = randomState_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(output >> 11) * (1.0 / 9007199254740992.0);
}

ReportFile* DosPlatform::open(const char* name, int16_t& error) {
    error = reportFile_.open(name, dosVersion_);
    return error == file_error::none ? &reportFile_ : nullptr;
}

void DosPlatform::writeLine(uint16_t handle, const char* bytes, uint16_t length) {
    static constexpr char lineEnd[] = "\r\n";
    BiosRegisters in;
    in.ax = makeWord(dos_function::write, 0);
    in.bx = handle;
    in.ds = programSegment();
    in.cx = length;
    in.dx = offsetOf(bytes);
    dos(in);
    in.cx = 2;
    in.dx = offsetOf(lineEnd);
    dos(in);
}

void DosPlatform::printMessage(const char* message) {
    uint16_t length = 0;
    while (message[length] != '\0') {
        ++length;
    }
    writeLine(standardError, message, length);
}

void DosPlatform::printLine(const char* bytes, uint16_t length) {
    writeLine(standardOutput, bytes, length);
}
