// The one seam between the program's core and the machine it runs on.
//
// The core reaches the outside only through this interface: the PC BIOS by
// register records, conventional memory by far address, the 80x25 cell
// screen, the keyboard, the speaker, the clock, the random source and the
// report file. It and the vocabulary it uses (platform/*.h, base/) include
// nothing of the core. Each platform (the sim
// for tests, Linux, DOS) implements it once; the core never learns which.
//
// Every operation is total: failures come back as BIOS status codes in the
// output registers, as a null far address, or as a report-file error number.
#pragma once

#include <cstdint>

#include "base/calendar.h"
#include "base/key_text.h"
#include "platform/bios_calls.h"
#include "platform/bios_registers.h"
#include "platform/block_runner.h"
#include "platform/disk_veto.h"
#include "platform/far_address.h"
#include "platform/hidden_sectors.h"
#include "platform/report_file.h"

// Screen geometry of the cell screen.
inline constexpr int16_t screenRows = 25;
inline constexpr int16_t screenColumns = 80;

// When what the cell screen holds is to be seen.
enum class ScreenShow : uint8_t {
    // Soon: a machine that draws at a limited rate may wait for its turn
    // (a hand-over to the progress display, an error shown).
    whenDue,
    // At once, since the program will not say so again for a while: before
    // it waits for a key, before a tone, at the end of a sweep.
    now,
};

class Platform : public ReportFiles {
  public:
    // Raises the interrupt with the registers of `in` (ds and es as segment
    // registers) and copies all registers and the flags into `out`.
    virtual void callBios(uint8_t interrupt, const BiosRegisters& in, BiosRegisters& out) = 0;

    // Puts every write so far to the hard disk `driveNumber` (80h upwards) on
    // stable storage. Returns the AX a BIOS call would: 0 on success, the
    // status byte in the high byte on failure.
    virtual uint16_t flushDisk(uint8_t driveNumber) = 0;
    // The disk `driveNumber` takes no part in the run: the machine gives up
    // its claim on it, and every later BIOS call for it fails without
    // touching it.
    virtual void releaseDisk(uint8_t driveNumber) = 0;
    // Whether the disk `driveNumber` may be erased now, and if not, why.
    // Asked for each chosen disk once the operator has confirmed the erase,
    // before anything touches a disk (a veto then: the run does not start),
    // and again right before the disk's own first write (a veto then: the
    // disk is not written at all, and the run goes on with the others).
    virtual DiskVeto eraseVeto(uint8_t driveNumber) = 0;
    // The sectors the hard disk `driveNumber` hides beyond those the BIOS
    // reports for it (none for a drive the machine cannot ask, or that does
    // not exist). Nothing is changed on the drive: the area stays hidden.
    virtual HiddenSectors hiddenSectors(uint8_t driveNumber) = 0;
    // The sectors of the hard disk `driveNumber` as the drive itself counts
    // them, those it hides left out, in the BIOS's sector numbering; an old
    // BIOS may tell of fewer (the whole cylinders of its geometry). 0 for a
    // drive the machine cannot ask, or that does not exist.
    virtual int64_t driveSectorCount(uint8_t driveNumber) = 0;

    // Conventional memory. `allocateConventional` returns memory that stays
    // valid until the program ends, or a null address when there is no room.
    // Blocks never cross a segment boundary and are at most 65520 bytes.
    virtual FarAddress allocateConventional(uint16_t bytes) = 0;
    virtual void copyToFar(FarAddress target, const void* source, uint16_t bytes) = 0;
    virtual void copyFromFar(void* target, FarAddress source, uint16_t bytes) = 0;
    virtual void fillFar(FarAddress target, uint8_t value, uint16_t bytes) = 0;
    // Replaces every byte by its bitwise complement, in place.
    virtual void complementFar(FarAddress target, uint16_t bytes) = 0;
    // True when the two ranges hold the same bytes.
    virtual bool equalFar(FarAddress a, FarAddress b, uint16_t bytes) = 0;

    // The machine's runner of the sweeps' runs of blocks (block_runner.h),
    // which moves many blocks faster together than one by one; null where
    // it has none: the sweeps then move every block through callBios, and
    // show and do exactly the same.
    virtual BlockRunner* runner() = 0;

    // The cell screen, rows 1..25 and columns 1..80. What attribute bit 7
    // means (blink or bright background) is switched by int 10h AX=1003h.
    virtual void putCell(int16_t row, int16_t column, uint8_t character, uint8_t attribute) = 0;
    // Now is a time to show the screen: a machine whose screen is not its
    // cells themselves (a terminal) draws what changed then, and only then.
    virtual void showScreen(ScreenShow when) = 0;

    // Returns at once: an empty text when no key is waiting, otherwise the
    // oldest typed key (one character, or 0 followed by the scan code).
    virtual KeyText pollKey() = 0;
    // Drops every key typed so far, so that the next key read is one typed
    // after this call; the screen is shown first, so that what the next key
    // answers can be seen.
    virtual void discardTypedKeys() = 0;

    // True once the machine was asked to end the program (on Linux by
    // SIGTERM, SIGHUP, SIGINT or SIGQUIT); it stays true from then on.
    virtual bool stopRequested() = 0;

    // Sounds `frequency` Hz for `ticks` clock ticks (1/18.2 s each) and
    // returns when it has sounded. Frequency 0 is a rest of that length.
    virtual void playTone(int16_t frequency, float ticks) = 0;

    virtual TimeOfDay readTimeOfDay() = 0;
    virtual CalendarDate readDate() = 0;
    // Seconds since midnight in steps of 1/100 s, for timing the run. Wraps
    // at midnight like the PC clock, but a step of the local time (daylight
    // saving, a clock correction) never moves it.
    virtual float readClockSeconds() = 0;

    // The random source: uniform values r with 0 <= r < 1, never 1.
    virtual void seedRandom(float seed) = 0;
    virtual double nextRandom() = 0;

    // A one-line message outside the cell screen, for the one failure that
    // happens before the screen is set up.
    virtual void printMessage(const char* message) = 0;

    // One line of code page 437 text on the machine's standard output,
    // outside the cell screen: how a run is shown that no one watches on a
    // screen.
    virtual void printLine(const char* bytes, uint16_t length) = 0;

  protected:
    ~Platform() = default;
};
