// The emulated PC on a Linux machine: its screen and keyboard are the
// terminal, its speaker the PC speaker (or the terminal bell), its clock the
// local time (the run's clock moves on with the monotonic clock), its report
// file a file of the file system, its standard output the program's, and the
// signals that ask a program to end its stop request. Its conventional
// memory, where the pattern buffers lie that runs are written from, is on
// huge pages. The disks are added to diskService() by whoever sets the
// machine up; with several at work at once, their read runs are compared on
// as many threads as the processors and the disks allow.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_erasure.h"
#include "platform/linux/disks/identity/drive_sanitize.h"
#include "platform/linux/local_clock.h"
#include "platform/linux/report_file.h"
#include "platform/linux/speaker.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/pc/emulated_pc.h"

class LinuxPlatform final : public EmulatedPc, public DriveErasure {
  public:
    // The report file waits up to `reportLockWait` seconds for another
    // program's lock on it.
    explicit LinuxPlatform(double reportLockWait = reportLockWaitSeconds);

    // Takes over the terminal and finds the speaker; false, with `error`
    // set, when there is no terminal to run on.
    bool start(std::string& error);
    // For a run that no one watches: the terminal is left alone, the cell
    // screen shown nowhere, and no key arrives; the stop signals are answered
    // as on a terminal.
    void startWithoutTerminal();
    // Gives the terminal back. Messages printed meanwhile then go to
    // standard error.
    void stop();

    // Answers eraseVeto for the disk at `disk` in the order the disks were
    // added to diskService(). Without it every disk may be erased.
    void checkEraseWith(std::function<DiskVeto(std::size_t disk)> check) {
        eraseCheck_ = std::move(check);
    }

    // Answers the drive's own erase for the disk at `disk` in the order the
    // disks were added to diskService() from `sanitizers` (null: not
    // asked), which must outlive the machine's use of them.
    void eraseDrivesWith(std::vector<DriveSanitize*> sanitizers) {
        sanitizers_ = std::move(sanitizers);
    }
    SanitizeOffer sanitizeOffer(uint8_t driveNumber) override;
    SanitizeProgress startSanitize(uint8_t driveNumber, SanitizeMethod method) override;
    // Waits a quarter of a second before it asks the drive.
    SanitizeProgress sanitizeProgress(uint8_t driveNumber) override;

    // The cell screen as text lines in the terminal's character set (UTF-8
    // while the terminal was never taken), without trailing blanks and
    // without the blank rows at its end, to leave it on the terminal.
    std::vector<std::string> screenLines() const;

    // Draws the screen on the terminal: at most 30 times a second when
    // due, else at once.
    void showScreen(ScreenShow when) override;
    KeyText pollKey() override;
    void discardTypedKeys() override;
    void playTone(int16_t frequency, float ticks) override;
    TimeOfDay readTimeOfDay() override;
    CalendarDate readDate() override;
    float readClockSeconds() override { return runClock_.secondsSinceMidnight(); }
    bool stopRequested() override;
    DiskVeto eraseVeto(uint8_t driveNumber) override;

    ReportFile* open(const char* name, int16_t& error) override {
        error = report_.open(name);
        return error == file_error::none ? &report_ : nullptr;
    }

    // To standard error; while the terminal is taken, held back until stop().
    void printMessage(const char* message) override;
    // To standard output in UTF-8, at once.
    void printLine(const char* bytes, uint16_t length) override;

    // Why the report file's last failing attempt failed, as the system says it.
    const std::string& reportFailureCause() const { return report_.failureCause(); }
    // What the last attempt at the report appended to the file since it
    // opened it, written or not: the run's report, for its other places.
    const std::string& reportText() const { return report_.appendedText(); }

  private:
    Terminal terminal_;
    Speaker speaker_;
    LinuxReportFile report_;
    RunClock runClock_;
    std::vector<std::string> heldMessages_;
    bool signalsWithoutTerminal_ = false;
    std::function<DiskVeto(std::size_t)> eraseCheck_;
    std::vector<DriveSanitize*> sanitizers_;

    DriveSanitize* sanitizerOf(uint8_t driveNumber);
};
