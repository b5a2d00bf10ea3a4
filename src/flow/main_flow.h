// The program from start-up to shutdown.
#pragma once

#include <cstdint>

#include "disks/disk_table.h"
#include "engine/run_operator.h"
#include "engine/sanitize_run.h"
#include "engine/sweep_journal.h"
#include "engine/sweeps.h"
#include "platform/drive_erasure.h"
#include "report/run_report.h"

struct Program;
struct ProgramPlan;

// The drive's own erase as a plan has it, in a build that has it; nothing
// of it in one that has none (KEHRWERK.COM). Functions, so that a program
// that never asks a drive to erase itself is linked without any of it.
template <bool withDriveErase>
struct SanitizePlan {};

template <>
struct SanitizePlan<true> {
    // The machine's side; null where it has none.
    DriveErasure* drives = nullptr;
    SanitizeRequest request = SanitizeRequest::none;
    // Reads what each listed drive offers into its record, and shows it.
    void (*readOffers)(Program& program, DriveErasure& drives) = nullptr;
    // Runs the erases before the passes; true when the run is to stop
    // before them.
    bool (*phase)(Program& program, const ProgramPlan& plan) = nullptr;
};

// What the program is to do, fixed before it starts. The default plan is
// the operator's: the menu, the questions, and the report in KEHRWERK.LOG.
struct ProgramPlan {
    // Without a path, there is no place for the report: the start screen
    // says so, and after the run none is offered (ReportOutcome::noPlace).
    ReportPlace report;
    // True: no menu and no start question. The `drives` are erased with
    // `settings`, and the report is appended without asking.
    bool unattended = false;
    EraseSettings settings = defaultSettings;
    // BIOS drive numbers, 80h upwards.
    uint8_t drives[maxDisks] = {};
    int16_t driveCount = 0;
    // How the run is shown: on the run screen, or, when no one watches a
    // screen, through these lines (operator/sweep_lines.h), which the
    // machine's own program makes, so that a machine that never shows them
    // is linked without them; its end then is a line too.
    RunOperator* lines = nullptr;
    // How each phase of a pass (its write sweeps, or one repetition of its
    // verify sweeps) sweeps the chosen disks: one after another, or all at
    // once after sweepDisksTogether. A function, so that a program that
    // never sweeps them at once is linked without that.
    PhaseSweep sweepPhase = sweepInTurn;
    // Told when each sweep of the run begins and ends, for a record of the
    // run beside its report; none where no one keeps one (keepJournal).
    SweepJournal* journal = nullptr;
    [[no_unique_address]] SanitizePlan<buildHasDriveErase> sanitize;
};

// The disk list shows what each drive of `drives` offers of its own erase,
// and, unless `request` is none, each chosen disk that takes part is erased
// by its drive as `request` asks, after the check after Ja and before the
// passes (sanitizeChosenDisks): row 3 names the erase, the upper bar shows
// the drive's progress, and Ja to the question after Esc stops the run once
// it has ended, an abort before the first write sweep. A drive that offers
// no erase of the kind is swept all the same, and the run counts as one
// that left storage unreached (exit status 7); one whose erase failed is
// not swept, and the run counts as one with errors (3).
void sanitizeBeforePasses(ProgramPlan& plan, DriveErasure& drives, SanitizeRequest request);

// The plan's phases sweep every chosen disk at once, where the machine
// starts runs apart in time; elsewhere one after another.
void sweepDisksTogether(ProgramPlan& plan);

// `journal` learns when each sweep of the plan's run begins and ends; it
// must outlive the run.
void keepJournal(ProgramPlan& plan, SweepJournal& journal);

// What happened in one program run, for the platform to tell its caller.
struct ProgramOutcome {
    // False: the program could not start (the pattern bank's memory).
    bool started = false;
    // An unattended plan named no drive, a drive the scan did not offer or
    // settings outside the menu's ranges: nothing was written.
    bool planRefused = false;
    // A run took place; false when the menu was left.
    bool erased = false;
    // The operator confirmed the erase, but the machine would not have a
    // chosen disk erased any more: no run took place, nothing was written.
    bool eraseRefused = false;
    bool aborted = false;
    // The machine vetoed a chosen disk right before its first write: the
    // run went on without it.
    bool diskNotErased = false;
    // A chosen disk counted errors.
    bool withErrors = false;
    // A chosen disk that the run erased keeps sectors that no run reaches.
    bool sectorsLeft = false;
    // Meaningful only after a run.
    ReportOutcome report = ReportOutcome::declined;

    // What only the machine's own program knows, added before exitStatusOf:
    // a disk it was told to erase was not offered, and a disk's last writes
    // may not have reached it (the flush when it was released failed).
    bool diskNotOffered = false;
    bool flushFailed = false;
};

// The program's exit statuses.
namespace exit_status {
inline constexpr int complete = 0;
inline constexpr int cannotStart = 1;
inline constexpr int usage = 2;
inline constexpr int runWithErrors = 3;
inline constexpr int aborted = 4;
inline constexpr int reportNotWritten = 5;
inline constexpr int refusedDisk = 6;
inline constexpr int sectorsLeft = 7;
}  // namespace exit_status

// The status of the outcome. When several apply, the most serious: an
// abort (4); a disk not erased at all (6: a plan refused, an erase refused
// after Ja, a disk vetoed at its first write, a disk not offered); errors
// (3, a failed flush among them); sectors the run could not reach (7); the
// report not written (5).
int exitStatusOf(const ProgramOutcome& outcome);

// Start-up: pattern bank, random seed, default settings, text mode with
// blinking off, and the start screen. False (after a message outside the
// screen) when the pattern bank's memory cannot be had.
bool startUp(Program& program);

// The disk scan, and the disk list on the start screen.
void findDisks(Program& program);

// Shutdown: blinking on, a cleared screen and the closing message.
void shutDown(Program& program);

// Runs the whole program as `plan` says.
ProgramOutcome runProgram(Program& program, const ProgramPlan& plan = ProgramPlan{});
