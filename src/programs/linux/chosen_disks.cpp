/*
 * Checks a chosen disk's claim again before it is written, and afterwards tells who opened it.
 * vetoOf notes how many opens the disk's lease has seen and forgets the number when the check
 * fails; openedMeanwhile names the openers beyond it. Being in chosen_ tells a later question
 * about a disk from the first.
 */
#include "programs/linux/chosen_disks.h"

#include <algorithm>

#include "platform/linux/disks/claims/disk_claim.h"
#include "platform/linux/disks/disk_refusal.h"

DiskVeto ChosenDisks::vetoOf(std::size_t disk) {
    if (disk >= opened_.claims.size()) {
        return DiskVeto::inUse;
    }
    const bool atFirstWrite = std::find(chosen_.begin(), chosen_.end(), disk) != chosen_.end();
    // Whoever opens it from here on opens it during the run.
    breaksBefore_[disk] = openersOf(disk).size();
    const DiskClaim& claim = opened_.claims[disk];
    const std::optional<Refusal> refusal = checkClaimAgain(claim, StorageUsers());
    if (!atFirstWrite) {
        // Entered even when the check fails, so the next question counts as the one at the first
        // write.
        chosen_.push_back(disk);
    }
    if (!refusal) {
        return DiskVeto::none;
    }
    // Never written: it is named with its reason.
    breaksBefore_[disk].reset();
    (atFirstWrite ? refusedInRun_ : refusedAtStart_).push_back({claim.path, *refusal});
    const bool replaced = refusal->kind == RefusalKind::replacedSinceOffered ||
                          refusal->kind == RefusalKind::changedWhileOpening;
    return replaced ? DiskVeto::replaced : DiskVeto::inUse;
}

std::vector<std::pair<std::string, HoldingProcess>> ChosenDisks::openedMeanwhile() const {
    std::vector<std::pair<std::string, HoldingProcess>> opened;
    for (std::size_t disk = 0; disk < breaksBefore_.size(); ++disk) {
        if (!breaksBefore_[disk]) {
            continue;
        }
        const std::vector<HoldingProcess> openers = openersOf(disk);
        std::vector<int> named;
        // With 2 opens noted and 5 seen now, entries 2 to 4 are new.
        for (std::size_t i = *breaksBefore_[disk]; i < openers.size(); ++i) {
            // A process is named once per disk, however often it opened it.
            if (std::find(named.begin(), named.end(), openers[i].pid) == named.end()) {
                named.push_back(openers[i].pid);
                opened.emplace_back(opened_.claims[disk].path, openers[i]);
            }
        }
    }
    return opened;
}

std::vector<HoldingProcess> ChosenDisks::openersOf(std::size_t disk) const {
    const DiskClaim& claim = opened_.claims[disk];
    // Without a lease there is no list of openers, so the count is 0 and nobody is named.
    if (!opened_.leaseBreaks || claim.kind != ClaimKind::leasedImage) {
        return {};
    }
    return opened_.leaseBreaks->openersOf(claim.fd);
}
