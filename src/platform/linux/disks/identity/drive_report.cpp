/*
 * Puts together what a disk says of itself: its identity and the sectors it hides. For a block
 * device, blockDeviceReport starts from what sysfs knows and replaces it with the drive's own
 * answer where one can be had. For an image, carveHiddenArea makes a hidden area by shortening the
 * sector count, and refuses requests that cannot be met.
 */
#include "platform/linux/disks/identity/drive_report.h"

#include <algorithm>
#include <filesystem>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/identity/ata_identity.h"
#include "platform/linux/kernel_files.h"

namespace {

namespace fs = std::filesystem;

// A sysfs text without the blanks the kernel pads it with at its end; those
// at its start are the drive's.
std::string drivesOwnText(const fs::path& path, std::size_t width) {
    std::string text = kernelFileText(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    // The leading blanks count towards the width: with 3 of them and a width of 20, 17 characters
    // are left for the rest. Capping them at the width keeps the subtraction below from wrapping.
    const std::string leading = text.substr(0, std::min(start, width));
    return leading + printableIdentityText(text.substr(start), width - leading.size());
}

}  // namespace

DiskIdentity nvmeIdentity(const std::string& folder) {
    DiskIdentity identity = sysfsIdentity(folder);
    const fs::path controller = fs::path(folder) / "device";
    // A field is replaced only when the controller's file gives some text, so a missing or blank
    // file keeps the sysfs value.
    const auto take = [](std::string& field, const fs::path& path, std::size_t width) {
        if (std::string text = drivesOwnText(path, width); !text.empty()) {
            field = std::move(text);
        }
    };
    take(identity.model, controller / "model", modelTextWidth);
    take(identity.serial, controller / "serial", serialTextWidth);
    take(identity.firmware, controller / "firmware_rev", firmwareTextWidth);
    return identity;
}

DriveReport blockDeviceReport(const std::string& folder, ScsiGeneric& port, int64_t sectors,
                              uint32_t sectorBytes) {
    const std::string subsystem = sysfsSubsystem(folder);
    if (subsystem == "nvme" || subsystem == "nvme-subsystem") {
        return {nvmeIdentity(folder), {}};
    }
    DriveReport report{sysfsIdentity(folder), {}};
    if (subsystem != "scsi") {
        return report;
    }
    const AtaDriveAnswers answers = askAtaDrive(port);
    if (!answers.identify) {
        return report;
    }
    report.identity = identityFromIdentify(*answers.identify);
    report.ataIdentify = answers.identify;
    // If the drive's count or sector size differs from the kernel's, the hidden area is left
    // empty, but the identity from IDENTIFY DEVICE is still used.
    if (answers.facts.userSectors == static_cast<uint64_t>(sectors) &&
        answers.facts.logicalSectorBytes == sectorBytes) {
        report.hidden = answers.hidden;
    }
    return report;
}

std::optional<Refusal> carveHiddenArea(const DiskRequest& request, bool blockDevice,
                                       int64_t& sectors, HiddenSectors& hidden) {
    const int64_t asked = request.hidden.total();
    if (asked == 0) {
        return std::nullopt;
    }
    if (blockDevice) {
        return refusalOf(RefusalKind::hiddenOnBlockDevice);
    }
    // Equality is refused too, as hiding 100 sectors of 100 leaves none. Both output arguments are
    // untouched on every refusal.
    if (asked >= sectors) {
        Refusal refusal = refusalOf(RefusalKind::hiddenLeavesNoSector);
        refusal.hiddenSectors = asked;
        refusal.diskSectors = sectors;
        return refusal;
    }
    sectors -= asked;
    hidden = request.hidden;
    return std::nullopt;
}
