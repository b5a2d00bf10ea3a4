// The program's machine on a real PC under DOS: the BIOS through interrupt
// thunks, conventional memory from DOS, the colour text memory at B800h,
// the keyboard through int 16h, the speaker through PIT channel 2, the
// clock, calendar and report file through int 21h.
#pragma once

#include <cstdint>

#include "platform/disk_control.h"
#include "platform/dos/dos_report_file.h"
#include "platform/machine.h"
#include "platform/operator_terminal.h"
#include "platform/report_file.h"

class DosPlatform final : public Machine,
                          public DiskControl,
                          public OperatorTerminal,
                          public ReportFiles {
  public:
    // Takes over the machine for the run: the DOS version, the cursor, and
    // the handlers of critical errors and Ctrl+C (DOS puts the previous ones
    // back at exit).
    void start();
    // Gives the screen back to DOS with the cursor at `row`, `column`.
    void finish(int16_t row, int16_t column);

    void callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) override;
    uint16_t flushDisk(uint8_t driveNumber) override;
    void releaseDisk(uint8_t driveNumber) override;
    // Under DOS the program is the disks' only user.
    DiskVeto eraseVeto(uint8_t /*driveNumber*/) override { return DiskVeto::none; }
    // The BIOS tells nothing of what a drive hides, and the program sends
    // the drives no command of its own: none.
    HiddenSectors hiddenSectors(uint8_t) override { return {}; }
    // Nor does it tell more of a drive than the BIOS reports.
    int64_t driveSectorCount(uint8_t) override { return 0; }

    FarAddress allocateConventional(uint16_t bytes) override;
    void copyToFar(FarAddress target, const void* source, uint16_t bytes) override;
    void copyFromFar(void* target, FarAddress source, uint16_t bytes) override;
    void fillFar(FarAddress target, uint8_t value, uint16_t bytes) override;
    void complementFar(FarAddress target, uint16_t bytes) override;
    bool equalFar(FarAddress a, FarAddress b, uint16_t bytes) override;
    // The BIOS moves the blocks of one call at a time: the core moves them.
    BlockRunner* runner() override { return nullptr; }

    void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) override;
    // The text memory is what the screen shows: nothing to do.
    void showScreen(ScreenShow) override {}
    KeyText pollKey() override;
    // Empties the BIOS keyboard buffer.
    void discardTypedKeys() override;
    // DOS has no way to ask a program to end.
    bool stopRequested() override { return false; }
    void playTone(int16_t frequency, float ticks) override;

    TimeOfDay readTimeOfDay() override;
    CalendarDate readDate() override;
    // The time of day, since DOS has no other clock: a change of the clock
    // during the run moves it.
    float readClockSeconds() override;

    void seedRandom(float seed) override;
    double nextRandom() override;

    ReportFile* open(const char* name, int16_t& error) override;

    void printMessage(const char* message) override;
    void printLine(const char* bytes, uint16_t length) override;

  private:
    // Writes the bytes and a line end to a DOS file handle.
    void writeLine(uint16_t handle, const char* bytes, uint16_t length);
    bool released(uint8_t driveNumber) const;
    void hideCursor();
    void stopTone();

    // One bit for each hard disk drive number 80h..FFh the run gave up.
    uint32_t releasedDrives_[4] = {};
    // DOS version as major * 100 + minor.
    uint16_t dosVersion_ = 0;
    // Free conventional memory obtained from DOS, in paragraphs.
    bool arenaTaken_ = false;
    uint32_t arenaNext_ = 0;
    uint32_t arenaEnd_ = 0;
    // Whether the program has drawn on the screen; the cursor shape DOS had,
    // and whether a mode set has shown the cursor.
    bool screenTaken_ = false;
    uint16_t cursorShape_ = 0x0607;
    bool cursorShown_ = true;
    // The BIOS tick count at which the last tone ended.
    uint32_t lastToneEnd_ = 0;
    uint64_t randomState_ = 1;
    DosReportFile reportFile_;
};
