// What the Linux program tells on standard error beside its screen: each
// line after the program's name, with what came from outside made harmless
// for a terminal of the locale's character set.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "disks/disk_table.h"
#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/linux/disks/claims/storage_users.h"
#include "platform/linux/disks/disk_opener.h"
#include "platform/linux/linux_platform.h"
#include "programs/linux/chosen_disks.h"

// One line on standard error.
void complain(const std::string& text);

// Each disk that was not offered, and why; and when none was named and
// none could be opened, why the machine offers none.
void explainRefusals(const OpenedDisks& opened, bool diskArguments);

// Each chosen disk that failed its check after Ja, then, when the run did
// not start for it, that nothing was written, then each that failed its
// check at its first write: none of them was written.
void explainRefusedChecks(const ChosenDisks& chosen, bool eraseRefused);

// Each chosen disk that someone opened during the run, and who: the run
// gave way and went on.
void nameOpenersDuringRun(const std::vector<std::pair<std::string, HoldingProcess>>& openers);

// After a run, each chosen disk that the run did not cover whole: an old
// BIOS (bios=chs, bios=noparams) reaches only the whole cylinders of its
// geometry, and the sectors beyond were not erased.
void explainUnreachedSectors(const Program& program, const OpenedDisks& opened);

// After a run with --sanitize, each chosen disk whose drive did not erase
// itself (not offered, refused), and each whose erase failed.
void explainDriveErases(const DiskTable& table, const OpenedDisks& opened);

// Names every listed disk that hides sectors: the run left them unerased.
void nameHiddenSectors(const DiskTable& table, const OpenedDisks& opened, bool erased);

// Whether the run's report was appended to the file at `path`, or why not.
void tellWhereTheReportWent(const ProgramOutcome& outcome, const std::string& path,
                            const LinuxPlatform& machine);

// Each disk whose last writes may not have reached the medium.
void nameUnflushedDisks(const std::vector<std::string>& paths);
