// The drives' own erase as the main flow runs it (sanitizeBeforePasses).
#include "engine/pass_plan.h"
#include "engine/sanitize_run.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "operator/disk_list.h"
#include "operator/sanitize_screen.h"

// A build without the drive's own erase has none of it.
#if KEHRWERK_DRIVE_ERASE
namespace {

void readOffers(Program& program, DriveErasure& drives) {
    DiskTable& table = program.diskTable;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        DiskRecord& disk = table.records[d];
        disk.sanitize.offer = drives.sanitizeOffer(static_cast<uint8_t>(disk.driveNumber));
    }
    // Draws the first page a second time: the scan's list was drawn before the offers were in the
    // records.
    drawDiskList(program.console, table, ListPage{});
}

bool runErases(Program& program, const ProgramPlan& plan) {
    const SanitizePlan<true>& sanitize = plan.sanitize;
    if (sanitize.drives == nullptr) {
        return false;
    }
    SanitizeScreen screen(program.console, program.clock);
    SanitizeLines lines(program.console, program.clock);
    // Here plan.lines only tells which way to show the erase; the object it points to is not used.
    SanitizeOperator& shown = plan.lines != nullptr ? static_cast<SanitizeOperator&>(lines)
                                                    : static_cast<SanitizeOperator&>(screen);
    if (!sanitizeChosenDisks(program.ports.machine, program.ports.disks, *sanitize.drives, shown,
                             program.diskTable, sanitize.request)) {
        return false;
    }
    // Stopped before the first write sweep, at its first sector.
    preparePass(program.ports.machine, program.bank, 1, program.settings.passCount, program.pass);
    // runErase skips runPasses after a stop, so the outcome is put together here. It names pass 1,
    // which preparePass has just set up, and the first disk that takes part.
    SweepOperation first;
    first.passNumber = program.pass.passNumber;
    first.passCount = program.pass.passCount;
    first.pattern = program.pass.pattern;
    // A drive number of 0 means that no disk has been found yet, and ends the search once it
    // changes. That works because BIOS numbers of hard disks start at 80h.
    for (int16_t d = 0; d < program.diskTable.diskCount && first.driveNumber == 0; ++d) {
        if (takesPart(program.diskTable.records[d])) {
            first.driveNumber = program.diskTable.records[d].driveNumber;
        }
    }
    program.run.outcome = SweepOutcome{true, first, 0};
    return true;
}

}  // namespace

// Only the address of `drives` is kept, so it must outlive the run. With a request of none the
// offers are still read and shown, but no phase runs.
void sanitizeBeforePasses(ProgramPlan& plan, DriveErasure& drives, SanitizeRequest request) {
    plan.sanitize.drives = &drives;
    plan.sanitize.request = request;
    plan.sanitize.readOffers = readOffers;
    plan.sanitize.phase = request == SanitizeRequest::none ? nullptr : runErases;
}
#endif
