/*
 * Runs the drives' own erases one disk at a time: it settles the method from the drive's offer and
 * the request, asks for a veto, starts the erase and polls the drive until it is no longer
 * running. What became of each disk goes into its record, which takesPart reads again before the
 * sweeps. A wish to stop is only noted during an erase and takes effect before the next disk.
 */
#include "engine/sanitize_run.h"

#include "engine/sweeps.h"

// A build without the drive's own erase has no record of it to fill.
#if KEHRWERK_DRIVE_ERASE
namespace {
// Tried in this order for a request of best: a drive that offers only crypto erase and overwrite
// gets crypto erase.
constexpr SanitizeMethod bestFirst[] = {SanitizeMethod::blockErase, SanitizeMethod::cryptoErase,
                                        SanitizeMethod::overwrite};

constexpr double secondsPerDay = 86400.0;

bool offers(const SanitizeOffer& offer, SanitizeMethod method) {
    return (offer.methods & methodBit(method)) != 0;
}

// The seconds from `start` to `now` on a clock that wraps at midnight.
float secondsSince(float start, float now) {
    double seconds = static_cast<double>(now) - start;
    // A negative difference means midnight has passed: from 86390 to 20 gives -86370, and adding a
    // day gives 30 seconds. This holds for spans shorter than a day.
    if (seconds < 0) {
        seconds += secondsPerDay;
    }
    return static_cast<float>(seconds);
}
}  // namespace

bool sanitizeMethodFor(const SanitizeOffer& offer, SanitizeRequest request,
                       SanitizeMethod& method) {
    if (offer.bar != SanitizeBar::none || request == SanitizeRequest::none) {
        return false;
    }
    if (request == SanitizeRequest::best) {
        for (const SanitizeMethod best : bestFirst) {
            if (offers(offer, best)) {
                method = best;
                return true;
            }
        }
        return false;
    }
    // Only blockErase is left for the last branch, since none and best have returned above.
    const SanitizeMethod asked =
        request == SanitizeRequest::cryptoErase ? SanitizeMethod::cryptoErase
        : request == SanitizeRequest::overwrite ? SanitizeMethod::overwrite
                                                : SanitizeMethod::blockErase;
    if (!offers(offer, asked)) {
        return false;
    }
    method = asked;
    return true;
}

bool sanitizeChosenDisks(Machine& machine, DiskControl& disks, DriveErasure& drives,
                         SanitizeOperator& shown, DiskTable& table, SanitizeRequest request) {
    bool stop = false;
    for (int16_t d = 0; d < table.diskCount && !stop; ++d) {
        DiskRecord& disk = table.records[d];
        if (!takesPart(disk)) {
            continue;
        }
        DiskSanitize<true>& record = disk.sanitize;
        SanitizeStep step;
        step.d = d;
        step.driveNumber = disk.driveNumber;
        step.command = record.offer.command;
        step.resumed = record.offer.state == SanitizeState::running;
        // An erase already running is waited for whatever the request, even none, so the choice is
        // skipped and step.method keeps its default.
        if (!step.resumed && !sanitizeMethodFor(record.offer, request, step.method)) {
            record.result = SanitizeResult::notOffered;
            continue;
        }
        const auto drive = static_cast<uint8_t>(disk.driveNumber);
        // Asked for a resumed erase too; a veto leaves the rest of the disk's sanitize record as
        // it was.
        disk.notErased = disks.eraseVeto(drive);
        if (disk.notErased != DiskVeto::none) {
            disks.releaseDisk(drive);
            continue;
        }
        record.command = step.command;
        record.method = step.method;
        record.resumed = step.resumed;
        shown.showSanitize(step);
        const float start = machine.readClockSeconds();
        SanitizeProgress progress = step.resumed ? drives.sanitizeProgress(drive)
                                                 : drives.startSanitize(drive, step.method);
        // A stop does not leave this loop: the drive is polled until its erase ends, and the
        // operator keeps seeing the progress.
        while (progress.state == SanitizeState::running) {
            if (!shown.sanitizeHandOver(step, progress) || machine.stopRequested()) {
                stop = true;
            }
            progress = drives.sanitizeProgress(drive);
        }
        // Shows the final state, which the loop never hands over, and gives a last chance to stop
        // before the next disk.
        if (!shown.sanitizeHandOver(step, progress)) {
            stop = true;
        }
        record.seconds = secondsSince(start, machine.readClockSeconds());
        record.result = progress.state == SanitizeState::succeeded ? SanitizeResult::succeeded
                        : progress.state == SanitizeState::refused ? SanitizeResult::refused
                                                                   : SanitizeResult::failed;
    }
    return stop;
}
#endif
