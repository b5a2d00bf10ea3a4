/*
 * Lets tests script the emulated PC: the overrides take their answers from queues, lists and a
 * clock that tests set, record what was asked, and leave the rest to EmulatedPc. Keys typed after
 * a discard move to typedNow_ at that discard and into keys_ at the next poll, which also moves
 * the clock on.
 */
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t hundredthsPerDay = 8640000;
}  // namespace

void SimPlatform::callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) {
    if (!answerBios || !answerBios(interrupt, in, out)) {
        EmulatedPc::callBios(interrupt, in, out);
    }
    biosCalls_.push_back({interrupt, in, out});
}

// The test's order, when set, replaces the service's own await; with no run in flight it is not
// asked and the result is 0. The runner holds the function by reference, so an order set later
// still applies.
uint8_t SimRunner::await() {
    uint8_t drive = 0;
    if (finishedFirst_) {
        std::vector<uint8_t> inFlight;
        for (std::size_t d = 0; d < service_.diskCount(); ++d) {
            const auto number = static_cast<uint8_t>(firstHardDisk + d);
            if (service_.runsInFlight(number) > 0) {
                inFlight.push_back(number);
            }
        }
        drive = inFlight.empty() ? 0 : finishedFirst_(inFlight);
    } else {
        drive = service_.await();
    }
    awaited_.push_back(drive);
    return drive;
}

void SimPlatform::noteChange(FarAddress target, uint16_t bytes) {
    if (diskService().inFlightUses(memory().at(target), bytes)) {
        ++changesInFlight_;
    }
}

void SimPlatform::copyToFar(FarAddress target, const void* source, uint16_t bytes) {
    noteChange(target, bytes);
    EmulatedPc::copyToFar(target, source, bytes);
}

void SimPlatform::fillFar(FarAddress target, uint8_t value, uint16_t bytes) {
    noteChange(target, bytes);
    EmulatedPc::fillFar(target, value, bytes);
}

void SimPlatform::complementFar(FarAddress target, uint16_t bytes) {
    noteChange(target, bytes);
    EmulatedPc::complementFar(target, bytes);
}

DiskVeto SimPlatform::eraseVeto(uint8_t driveNumber) {
    eraseQuestions_.push_back(driveNumber);
    // The question was just added, so the first one counts as 1: a veto with fromQuestion 2 lets
    // it pass and applies from the next. Vetoes not yet due are skipped, and the earliest added of
    // those due wins.
    const auto asked = std::count(eraseQuestions_.begin(), eraseQuestions_.end(), driveNumber);
    for (const Veto& veto : vetoes_) {
        if (veto.driveNumber == driveNumber && asked >= veto.fromQuestion) {
            return veto.veto;
        }
    }
    return DiskVeto::none;
}

KeyText SimPlatform::pollKey() {
    for (const LaterKeys& later : typedNow_) {
        advanceSeconds(later.seconds);
        pushKeys(later.characters);
    }
    // Cleared before onPoll runs, since a discard made there may queue keys for the next poll,
    // which clearing later would lose.
    typedNow_.clear();
    if (onPoll) {
        onPoll(*this);
    }
    if (keys_.empty()) {
        // With a limit of 3, the fourth empty poll in a row throws; a taken key starts the count
        // again.
        if (++emptyPolls_ > stallLimit) {
            emptyPolls_ = 0;
            throw SimStalled();
        }
        return KeyText();
    }
    emptyPolls_ = 0;
    KeyText k = keys_.front();
    keys_.pop_front();
    return k;
}

void SimPlatform::discardTypedKeys() {
    keys_.clear();
    ++discards_;
    if (!typedAfterDiscard_.empty()) {
        typedNow_.push_back(typedAfterDiscard_.front());
        typedAfterDiscard_.pop_front();
    }
}

void SimPlatform::typeAfterDiscard(const std::string& characters, double seconds) {
    typedAfterDiscard_.push_back({characters, seconds});
}

void SimPlatform::pushKeys(const std::string& characters) {
    for (char c : characters) {
        KeyText k;
        k.append(c);
        keys_.push_back(k);
    }
}

void SimPlatform::pushExtendedKey(char scanCode) {
    KeyText k;
    k.append('\0').append(scanCode);
    keys_.push_back(k);
}

// A count of 4530678 reads as 12:35:06.78.
TimeOfDay SimPlatform::readTimeOfDay() {
    TimeOfDay time;
    time.hours = static_cast<int16_t>(hundredths_ / 360000);
    time.minutes = static_cast<int16_t>(hundredths_ / 6000 % 60);
    time.seconds = static_cast<int16_t>(hundredths_ / 100 % 60);
    time.hundredths = static_cast<int16_t>(hundredths_ % 100);
    return time;
}

void SimPlatform::setTime(int16_t hours, int16_t minutes, int16_t seconds, int16_t hundredths) {
    hundredths_ = ((static_cast<int64_t>(hours) * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

void SimPlatform::setSecondsSinceMidnight(double seconds) {
    // Wraps without moving the date: 86400 seconds become 0.
    hundredths_ = std::llround(seconds * 100.0) % hundredthsPerDay;
}

void SimPlatform::advanceSeconds(double seconds) {
    hundredths_ += std::llround(seconds * 100.0);
    // At 23:59:59.90, 0.4 seconds bring 8639990 to 8640030, which becomes 30 on the next date; the
    // loop covers steps of several days.
    while (hundredths_ >= hundredthsPerDay) {
        hundredths_ -= hundredthsPerDay;
        advanceOneDay(date_);
    }
}

void SimPlatform::seedRandom(float seed) {
    programSeed_ = seed;
    if (!seedFixed_) {
        EmulatedPc::seedRandom(seed);
    }
}

void SimPlatform::fixSeed(uint64_t seed) {
    // Calls the base directly, so programSeed_ keeps the seed the program gave.
    EmulatedPc::seedRandom(static_cast<float>(seed));
    seedFixed_ = true;
}

std::string SimPlatform::textAt(int16_t row, int16_t column, int16_t length) const {
    std::string result;
    for (int16_t i = 0; i < length; ++i) {
        result.push_back(static_cast<char>(screen().cell(row, column + i).character));
    }
    return result;
}
