// The disks chosen for a run, looked at again when the operator has
// confirmed it, and once more right before each one's first write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk_veto.h"
#include "platform/linux/disks/claims/storage_users.h"
#include "platform/linux/disks/disk_opener.h"

class ChosenDisks {
  public:
    explicit ChosenDisks(const OpenedDisks& opened)
        : opened_(opened), breaksBefore_(opened.claims.size()) {}

    // Why the disk at `disk` must not be erased now; none when it may. The
    // first question about a disk is the check after Ja, the next the one
    // at its first write.
    DiskVeto vetoOf(std::size_t disk);

    // Those that failed the check after Ja, and why: the run did not start.
    const std::vector<RefusedDisk>& refusedAtStart() const { return refusedAtStart_; }
    // Those that failed it at their first write, and why: the run went on
    // without them.
    const std::vector<RefusedDisk>& refusedInRun() const { return refusedInRun_; }

    // Each chosen disk that passed its check and that someone opened
    // afterwards, and who: the program gave way to them and went on.
    std::vector<std::pair<std::string, HoldingProcess>> openedMeanwhile() const;

  private:
    std::vector<HoldingProcess> openersOf(std::size_t disk) const;

    const OpenedDisks& opened_;
    std::vector<std::size_t> chosen_;
    // For each chosen disk that passed its check, how many opens of it its
    // lease had seen by then.
    std::vector<std::optional<std::size_t>> breaksBefore_;
    std::vector<RefusedDisk> refusedAtStart_;
    std::vector<RefusedDisk> refusedInRun_;
};
