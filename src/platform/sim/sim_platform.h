// The simulated PC that tests run the program on.
//
// A recording fake of the whole machine: the cell screen is read cell by
// cell, keys come from a script, tones are recorded, the clock stands still
// until the test moves it, the random source takes the test's seed, the
// report file lives in an in-memory directory whose operations can be told to
// fail, and every BIOS call is recorded with its registers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/emulated_pc.h"
#include "platform/sim/sim_report_files.h"

// Thrown when the program waits for a key that the script no longer has, so
// a test that forgot a key fails instead of hanging.
struct SimStalled : std::runtime_error {
    SimStalled() : std::runtime_error("the program waits for a key the script does not have") {}
};

struct SimTone {
    int16_t frequency;
    float ticks;
    bool operator==(const SimTone&) const = default;
};

struct SimBiosCall {
    uint8_t interrupt;
    BiosRegisters in;
    BiosRegisters out;
};

// Which of the drives with runs in flight (in drive order) comes done
// first.
using RunCompletionOrder = std::function<uint8_t(const std::vector<uint8_t>& drivesInFlight)>;

// The sim's runner: the disk service's, but that the test may choose which
// run comes done first, and sees the drives await() named.
class SimRunner final : public BlockRunner {
  public:
    // Each outlives the runner.
    SimRunner(BiosDiskService& service, const RunCompletionOrder& finishedFirst,
              std::vector<uint8_t>& awaited)
        : service_(service), finishedFirst_(finishedFirst), awaited_(awaited) {}

    int16_t maxInFlight() override { return service_.maxInFlight(); }
    bool start(const BlockRun& run) override { return service_.start(run); }
    RunResult finish(uint8_t driveNumber) override { return service_.finish(driveNumber); }
    uint8_t await() override;

  private:
    BiosDiskService& service_;
    const RunCompletionOrder& finishedFirst_;
    std::vector<uint8_t>& awaited_;
};

class SimPlatform final : public EmulatedPc {
  public:
    // Like a machine that moves no runs of its own (DOS), the sim takes
    // none until a test lets it.
    SimPlatform() { diskService().setMaxInFlight(0); }

    void callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) override;

    // Keyboard.
    KeyText pollKey() override;
    void pushKey(const KeyText& k) { keys_.push_back(k); }
    // One-character keys, in order: pushKeys("jn\r").
    void pushKeys(const std::string& characters);
    void pushExtendedKey(char scanCode);
    std::size_t pendingKeys() const { return keys_.size(); }
    // Called at every poll, before the key is taken; may push keys or move
    // the clock.
    std::function<void(SimPlatform&)> onPoll;
    // Drops the keys pushed so far; a test pushes the later ones from
    // onPoll, or with typeAfterDiscard.
    void discardTypedKeys() override;
    int discards() const { return discards_; }
    // Keys typed `seconds` after the next discard that has none of these
    // yet, as an operator who reads the question first types them: at the
    // first poll after that discard the clock moves on and they are pushed.
    void typeAfterDiscard(const std::string& characters, double seconds = readingSeconds);
    // How long the operator of typeAfterDiscard reads a question.
    static constexpr double readingSeconds = 0.4;

    // Screen showing, as the program asked for it.
    void showScreen(ScreenShow when) override { screenShows_.push_back(when); }
    const std::vector<ScreenShow>& screenShows() const { return screenShows_; }

    // Asking the program to end, as a signal would on Linux.
    bool stopRequested() override { return stopRequested_; }
    void requestStop() { stopRequested_ = true; }

    // Speaker.
    void playTone(int16_t frequency, float ticks) override { tones_.push_back({frequency, ticks}); }
    const std::vector<SimTone>& tones() const { return tones_; }
    void clearTones() { tones_.clear(); }

    // Clock and calendar. The time is kept in hundredths since midnight and
    // wraps at midnight.
    TimeOfDay readTimeOfDay() override;
    CalendarDate readDate() override { return date_; }
    // The time of day: the sim's clock has no steps of its own.
    float readClockSeconds() override { return static_cast<float>(hundredths_) / 100.0f; }
    void setTime(int16_t hours, int16_t minutes, int16_t seconds, int16_t hundredths = 0);
    void setSecondsSinceMidnight(double seconds);
    // Moves the time on; passing midnight moves the date on too.
    void advanceSeconds(double seconds);
    void setDate(int16_t day, int16_t month, int16_t year) { date_ = {day, month, year}; }

    // Random source: the seed the program gave, and a way to override it.
    void seedRandom(float seed) override;
    float programSeed() const { return programSeed_; }
    // From now on the program's own seeding is ignored and this seed is used.
    void fixSeed(uint64_t seed);

    // Report files.
    ReportFile* open(const char* name, int16_t& error) override {
        return reportFiles_.open(name, error);
    }
    std::map<std::string, std::string>& files() { return reportFiles_.contents(); }
    bool fileOpen() const { return reportFiles_.fileOpen(); }
    void addFileFault(const SimFileFault& fault) { reportFiles_.addFault(fault); }

    void printMessage(const char* message) override { messages_.push_back(message); }
    const std::vector<std::string>& messages() const { return messages_; }

    // Lines on standard output, as the bytes the program printed.
    void printLine(const char* bytes, uint16_t length) override {
        lines_.emplace_back(bytes, length);
    }
    const std::vector<std::string>& lines() const { return lines_; }

    // Disks answer as drive 80h, 81h, ... in the order added; each must
    // outlive the platform's use of it.
    void addDisk(DiskBackend& disk) { diskService().addDisk(disk); }

    // Runs, once diskService().setMaxInFlight() lets the disk service take
    // them: it starts them (a write run is written as it starts, a read run
    // read as it is finished), and the test chooses the order in which they
    // come done. When set, the runner's await() asks `finishedFirst` which
    // of the drives with runs in flight is done; otherwise the drives take
    // turns.
    BlockRunner* runner() override { return EmulatedPc::runner() != nullptr ? &runner_ : nullptr; }
    RunCompletionOrder finishedFirst;
    // The drives the runner's await() named, in order.
    const std::vector<uint8_t>& awaitedDrives() const { return awaitedDrives_; }
    // The far-memory changes that reached bytes a run in flight writes from
    // or is compared with.
    int changesInFlight() const { return changesInFlight_; }
    void copyToFar(FarAddress target, const void* source, uint16_t bytes) override;
    void fillFar(FarAddress target, uint8_t value, uint16_t bytes) override;
    void complementFar(FarAddress target, uint16_t bytes) override;

    // Whether the program may erase a disk now: yes, except for the drives
    // vetoed here, each from the `fromQuestion`th time it is asked about on
    // (1: always; 2: once the check after Ja has let it pass, at its first
    // write). The drives asked about, in the order asked.
    DiskVeto eraseVeto(uint8_t driveNumber) override;
    void vetoErase(uint8_t driveNumber, DiskVeto veto = DiskVeto::inUse, int fromQuestion = 1) {
        vetoes_.push_back({driveNumber, veto, fromQuestion});
    }
    const std::vector<uint8_t>& eraseQuestions() const { return eraseQuestions_; }

    // When set, sees every BIOS call first; returning true means it has
    // answered in `out` itself (for BIOS answers no disk backend gives, such
    // as a failing function 08h). The call is recorded either way.
    std::function<bool(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out)> answerBios;

    // BIOS calls as made, with their output registers.
    const std::vector<SimBiosCall>& biosCalls() const { return biosCalls_; }
    void clearBiosCalls() { biosCalls_.clear(); }

    // Screen reading: bytes of a row from a column, and cells.
    Cell cell(int16_t row, int16_t column) const { return screen().cell(row, column); }
    std::string textAt(int16_t row, int16_t column, int16_t length) const;
    std::string rowText(int16_t row) const { return textAt(row, 1, screenColumns); }

    // Consecutive empty polls after which the program counts as stalled.
    int64_t stallLimit = 1000000;

  private:
    void noteChange(FarAddress target, uint16_t bytes);

    struct Veto {
        uint8_t driveNumber;
        DiskVeto veto;
        int fromQuestion;
    };
    struct LaterKeys {
        std::string characters;
        double seconds;
    };

    bool stopRequested_ = false;
    std::deque<KeyText> keys_;
    int discards_ = 0;
    std::deque<LaterKeys> typedAfterDiscard_;
    std::deque<LaterKeys> typedNow_;
    std::vector<ScreenShow> screenShows_;
    int64_t emptyPolls_ = 0;
    std::vector<SimTone> tones_;
    int64_t hundredths_ = 0;
    CalendarDate date_{1, 1, 2027};
    float programSeed_ = 0;
    bool seedFixed_ = false;
    SimReportFiles reportFiles_;
    std::vector<std::string> messages_;
    std::vector<std::string> lines_;
    std::vector<SimBiosCall> biosCalls_;
    std::vector<Veto> vetoes_;
    std::vector<uint8_t> eraseQuestions_;
    std::vector<uint8_t> awaitedDrives_;
    SimRunner runner_{diskService(), finishedFirst, awaitedDrives_};
    int changesInFlight_ = 0;
};
