/*
 * Puts the outcome of a run into words on standard error. Each function picks the cases worth a
 * line and passes it to complain, which cleans the whole text, so paths and process names can be
 * put in as they are. Those that walk the disk table turn a record's drive number into an index
 * into the opened disks and pass over a record whose index lies outside. Nothing is kept between
 * the calls.
 */
#include "programs/linux/closing_messages.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/bios_calls.h"
#include "platform/disk_veto.h"
#include "platform/linux/disks/disk_argument.h"
#include "platform/linux/disks/disk_refusal.h"
#include "platform/linux/terminal/character_set.h"
#include "programs/linux/harmless_text.h"
#include "programs/linux/hidden_sectors_notice.h"

void complain(const std::string& text) {
    // The text goes in as an argument, not as the format, so a percent sign in a path is printed
    // as it stands.
    std::fprintf(stderr, "kehrwerk: %s\n", harmlessText(text, utf8LocaleActive()).c_str());
}

void explainRefusals(const OpenedDisks& opened, bool diskArguments) {
    for (const RefusedDisk& refused : opened.refused) {
        complain(refused.path + " not offered: " + refusalText(refused.reason));
    }
    // The general reason fits only when the program looked for disks itself and opened none; for
    // disks named as arguments, the lines above have said why.
    if (diskArguments || !opened.disks.empty()) {
        return;
    }
    complain("no whole-disk block device could be opened for exclusive use.");
    // The effective user counts, so a start through sudo does not get this hint.
    if (geteuid() != 0) {
        complain(
            "block devices need root rights; disk image files can be named as DISK (see "
            "kehrwerk --help).");
    }
}

void explainRefusedChecks(const ChosenDisks& chosen, bool eraseRefused) {
    for (const RefusedDisk& refused : chosen.refusedAtStart()) {
        complain(refused.path + " not erased: " + refusalText(refused.reason));
    }
    if (eraseRefused) {
        // Stands between the two lists because it holds for the checks before the start; the disks
        // that follow were left out of a run that did take place.
        complain("the run did not start; nothing was written to any disk.");
    }
    for (const RefusedDisk& refused : chosen.refusedInRun()) {
        complain(refused.path + " not erased: " + refusalText(refused.reason));
    }
}

void nameOpenersDuringRun(const std::vector<std::pair<std::string, HoldingProcess>>& openers) {
    for (const auto& [path, opener] : openers) {
        complain(path + ": opened by " +
                 (opener.pid == 0
                      ? std::string("another process")
                      : "process " + std::to_string(opener.pid) + " (" + opener.name + ")") +
                 " during the run; the run went on");
    }
}

void explainUnreachedSectors(const Program& program, const OpenedDisks& opened) {
    const DiskTable& table = program.diskTable;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& record = table.records[d];
        // The first hard disk gives index 0. A drive number below it would wrap round to a huge
        // index, which the comparison with the size then turns away.
        const std::size_t i = static_cast<std::size_t>(record.driveNumber - firstHardDisk);
        if (record.selected && record.notErased == DiskVeto::none && record.beyondBios > 0 &&
            i < opened.disks.size()) {
            // sectorCount holds just the sectors within reach, so the disk's full size is the sum:
            // 1000 within reach and 24 beyond read "24 of its 1024 sectors".
            complain(opened.claims[i].path + ": " + std::to_string(record.beyondBios) + " of its " +
                     std::to_string(record.sectorCount + record.beyondBios) +
                     " sectors lie beyond the reach of bios=" +
                     biosModeName(opened.disks[i]->biosMode()) + " and were NOT erased");
        }
    }
}

// A drive that was not asked, or whose erase succeeded, gets no line. After notOffered and refused
// the disk was still overwritten; after failed it was not, so the texts must not be exchanged.
void explainDriveErases(const DiskTable& table, const OpenedDisks& opened) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        const std::size_t i = static_cast<std::size_t>(disk.driveNumber - firstHardDisk);
        if (!disk.selected || i >= opened.claims.size()) {
            continue;
        }
        const std::string& path = opened.claims[i].path;
        const SanitizeOffer& offer = disk.sanitize.offer;
        if (disk.sanitize.result == SanitizeResult::notOffered) {
            // No bar together with notOffered means that the drive can erase itself, but not in
            // the kind asked for. A bar without a case of its own ends up as "it offers none".
            const char* why = offer.bar == SanitizeBar::frozen ? "its sanitize is frozen"
                              : offer.bar == SanitizeBar::sharedDevice
                                  ? "it would reach other namespaces or controllers"
                              : offer.bar == SanitizeBar::none
                                  ? "it does not offer the kind asked for"
                                  : "it offers none";
            complain(path + ": not erased by the drive itself (" + why +
                     "); overwritten only, so storage the drive keeps out of reach (a flash "
                     "drive's spare and retired blocks) may still hold data");
        } else if (disk.sanitize.result == SanitizeResult::refused) {
            complain(path +
                     ": the drive refused its own erase; overwritten only, so storage the drive "
                     "keeps out of reach may still hold data");
        } else if (disk.sanitize.result == SanitizeResult::failed) {
            complain(path +
                     ": the drive reports its own erase FAILED; it refuses reads and writes until "
                     "an erase succeeds, and was not overwritten");
        }
    }
}

void nameHiddenSectors(const DiskTable& table, const OpenedDisks& opened, bool erased) {
    for (int16_t d = 0; d < table.diskCount; ++d) {
        const DiskRecord& disk = table.records[d];
        const std::size_t index = static_cast<std::size_t>(disk.driveNumber - firstHardDisk);
        // Disks that were not chosen are named as well. The last argument is true only for a disk
        // the run really took on: a run took place, the disk was selected and no veto kept it out.
        if (disk.hidden.total() > 0 && index < opened.claims.size()) {
            complain(
                hiddenSectorsNotice(opened.claims[index].path, disk.hidden,
                                    erased && disk.selected && disk.notErased == DiskVeto::none));
        }
    }
}

void tellWhereTheReportWent(const ProgramOutcome& outcome, const std::string& path,
                            const LinuxPlatform& machine) {
    // A written report is told in any case, the other outcomes only after an erase: a run that
    // erased nothing and wrote no report stays silent here.
    if (outcome.report == ReportOutcome::written) {
        complain("the report of the run was appended to " + path);
    } else if (outcome.erased && outcome.report == ReportOutcome::noPlace) {
        complain("no report of the run was written: there was no place for it (--no-report)");
    } else if (outcome.erased && outcome.report == ReportOutcome::notWritten) {
        // The cause comes from the platform, as the outcome tells only that the writing failed.
        complain("the report of the run was NOT written to " + path + ": " +
                 machine.reportFailureCause());
    } else if (outcome.erased) {
        // Reached by elimination: with written, noPlace and notWritten dealt with above, what
        // remains is taken as the operator's Nein.
        complain("the report of the run was NOT written to " + path +
                 ": Nein to the report question");
    }
}

// Prints one line per path and nothing for an empty list, so it can be called after any run.
void nameUnflushedDisks(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        complain(path + ": the last writes may not have reached the disk (flush failed)");
    }
}
