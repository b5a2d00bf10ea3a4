/*
 * Turns disk requests, or the machine's whole disks, into disks opened for the run and a list of
 * refusals with their reasons. Each request is first located (by serial number, stable name or
 * path), then held against the boot medium, the kept disks and the limit, then against what uses
 * its storage, and only then claimed, measured and described. The order matters: a disk that must
 * be left alone is refused before it is opened. One DiskOpener serves all requests of a run, as it
 * remembers the storage already named and fills the shared OpenedDisks.
 */
#include "platform/linux/disks/disk_opener.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <variant>

#include "platform/linux/cp437_glyphs.h"
#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/claims/storage_beneath.h"
#include "platform/linux/disks/claims/storage_identity.h"
#include "platform/linux/disks/claims/storage_users.h"
#include "platform/linux/disks/disk_measure.h"
#include "platform/linux/disks/disk_names.h"
#include "platform/linux/disks/identity/drive_report.h"
#include "platform/linux/disks/sector_size_rule.h"
#include "platform/linux/disks/transfer/linux_disk.h"
#include "platform/linux/owned_fd.h"
#include "platform/pc/faulty_disk.h"

namespace {

constexpr char blockFolder[] = "/sys/block";

// Decides whether open() wraps the disk in a FaultyDisk at all. A kind of fault that is not asked
// about here has no effect when it is the only one requested.
bool hasFaults(const DiskFaults& faults) {
    return !faults.failWrite.empty() || !faults.failRead.empty() || !faults.corrupt.empty() ||
           faults.failReset || faults.failFlush || faults.identifyFailureAx != 0;
}

// An image has no drive to ask, so its file name, without the folders, stands for the model; no
// serial number is set.
DiskIdentity imageIdentity(const std::string& path) {
    DiskIdentity identity;
    // The name's characters as the code page has them, so the screen shows
    // "Prüfung.img" as it is.
    identity.model = trimmedIdentityText(
        cp437TextOf(std::filesystem::path(path).filename().string()), modelTextWidth);
    identity.firmware = "IMAGE";
    return identity;
}

// What `path` names, when it is storage the program could erase.
std::variant<struct stat, Refusal> storageStatus(const std::string& path) {
    // stat follows symbolic links, so a link under /dev/disk/ is judged by the device it leads to.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return openFailure(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return refusalOf(RefusalKind::directory);
    }
    if (!S_ISBLK(status.st_mode) && !S_ISREG(status.st_mode)) {
        return refusalOf(RefusalKind::neitherDeviceNorImage);
    }
    return status;
}

// An opened disk, what the program holds of it and what it told.
struct OpenedDisk {
    // The disk owns the descriptor; the claim holds only its number. The sanitizer stays null for
    // an image.
    std::unique_ptr<DiskBackend> disk;
    DiskClaim claim;
    DiskFacts facts;
    std::unique_ptr<DriveSanitize> sanitizer;
};

// Where the run's report goes: the file (and what holds its bytes) where
// it exists, and the devices its file system lies on.
struct ReportPlace {
    std::vector<StorageKey> files;
    std::vector<dev_t> devices;
};

// Gives an empty place, which matches no disk, when there is no report or when its path is a link
// or another thing that is not a regular file.
ReportPlace reportPlaceOf(const std::string& reportPath, const StorageUsers& users) {
    ReportPlace place;
    if (reportPath.empty()) {
        return place;
    }
    // The report is never written through a symbolic link.
    struct stat status {};
    if (lstat(reportPath.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            const FileBeneath beneath =
                fileBeneath(reportPath, status, users.mounts(), users.fileSystems());
            place.files = beneath.keys;
            // Both the file system that shows the file and the one that holds its bytes are kept,
            // as the two can differ under an overlay.
            place.devices = {status.st_dev, beneath.status.st_dev};
        }
        return place;
    }
    // The report does not exist yet, so its folder tells which device it will lie on. A bare file
    // name has no parent path and stands in the current folder.
    const std::filesystem::path folder = std::filesystem::path(reportPath).parent_path();
    if (stat(folder.empty() ? "." : folder.c_str(), &status) == 0) {
        place.devices = {status.st_dev};
    }
    return place;
}

// Whether the report of the run would be written to `storage`: the report
// file is one of its files, or lies on the block device or a partition of it.
bool holdsReport(const DiskStorage& storage, const ReportPlace& report) {
    // A block device counts with its partitions. With the report on a file system on 8:1, the disk
    // 8:0 lists "8:0" and "8:1" among its parts, and is refused.
    for (const StorageKey& key : storage.keys) {
        if (std::find(report.files.begin(), report.files.end(), key) != report.files.end()) {
            return true;
        }
        if (!key.blockDevice) {
            continue;
        }
        std::vector<std::string> parts{deviceNumberText(key.device)};
        for (const SysfsPartition& partition : sysfsPartitionsOf(sysfsFolderOf(key.device))) {
            parts.push_back(partition.deviceNumber);
        }
        for (const dev_t device : report.devices) {
            if (std::find(parts.begin(), parts.end(), deviceNumberText(device)) != parts.end()) {
                return true;
            }
        }
    }
    return false;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

// The request with the path of its disk, once a serial number, or a stable
// name that no link stands for, is looked up among the whole disks.
std::variant<DiskRequest, Refusal> located(const DiskRequest& asked) {
    // A plain path, or a stable name whose link exists, comes back unchanged, and errors in it
    // show up later. Otherwise exactly one disk must match: with several, picking one could erase
    // the wrong disk, so all their names are given in the refusal.
    std::vector<std::string> disks;
    RefusalKind none = RefusalKind::noDiskWithSerial;
    RefusalKind several = RefusalKind::serialOfSeveral;
    std::string stableName;
    struct stat status {};
    if (asked.serial) {
        if (asked.serial->empty()) {
            return refusalOf(RefusalKind::emptySerial);
        }
        disks = disksWithSerial(blockFolder, *asked.serial);
    } else if (isStableName(asked.path, stableName) && lstat(asked.path.c_str(), &status) != 0) {
        disks = disksWithStableName(blockFolder, stableName);
        none = RefusalKind::noDiskWithStableName;
        several = RefusalKind::stableNameOfSeveral;
    } else {
        return asked;
    }
    if (disks.empty()) {
        return refusalOf(none);
    }
    if (disks.size() > 1) {
        return refusalAt(several, joinedNames(disks));
    }
    DiskRequest found = asked;
    found.path = "/dev/" + disks.front();
    // Only the node of this very disk: /dev may hold another under its name.
    if (stat(found.path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) ||
        sysfsDeviceNumber(blockFolder, disks.front()) != deviceNumberText(status.st_rdev)) {
        return refusalOf(RefusalKind::notFound);
    }
    return found;
}

// The device number of the whole disk that the block device `status`
// describes is or lies on.
std::string wholeDiskNumber(const struct stat& status) {
    // For a partition such as 8:1 this is its disk, 8:0, so that a partition and its disk compare
    // as equal.
    const std::string folder = sysfsFolderOf(status.st_rdev);
    return sysfsIsPartition(folder) ? sysfsWholeDiskOf(folder) : deviceNumberText(status.st_rdev);
}

// Either mark is enough: the device number or the serial number of the whole disk. Empty marks are
// left out of the comparison, or a disk without a serial number would match a medium without one.
bool isBootMedium(const struct stat& status, const BootMedium& medium) {
    if (!S_ISBLK(status.st_mode) || (medium.deviceNumber.empty() && medium.serial.empty())) {
        return false;
    }
    const std::string whole = wholeDiskNumber(status);
    return (!medium.deviceNumber.empty() && whole == medium.deviceNumber) ||
           (!medium.serial.empty() && !whole.empty() &&
            sysfsSerial("/sys/dev/block/" + whole, std::string::npos) == medium.serial);
}

// Handles the requests one after another. What it opens goes into the OpenedDisks it was given,
// which must outlive it; it keeps for itself the view of the storage's users and the storage named
// so far.
class DiskOpener {
  public:
    DiskOpener(OpenedDisks& opened, const std::string& reportPath, const BootMedium& bootMedium,
               std::vector<std::string> keptDisks = {})
        : opened_(opened),
          report_(reportPlaceOf(reportPath, users_)),
          bootMedium_(bootMedium),
          keptDisks_(std::move(keptDisks)) {}

    // Each request ends in exactly one of two ways: an entry in `refused`, or one entry in each of
    // the four lists at the end. A refusal does not stop the requests after it.
    void open(const DiskRequest& asked) {
        std::variant<DiskRequest, Refusal> found = located(asked);
        if (Refusal* refusal = std::get_if<Refusal>(&found)) {
            opened_.refused.push_back({diskNameOf(asked), std::move(*refusal)});
            return;
        }
        const DiskRequest& request = std::get<DiskRequest>(found);
        // A disk that was looked up is shown with both names, as "serial=ABC (/dev/sda)", so that
        // the operator sees which disk was meant.
        const std::string shown = asked.serial || request.path != asked.path
                                      ? diskNameOf(asked) + " (" + request.path + ")"
                                      : request.path;
        // Asked ahead of the limit, so that the boot medium or a kept disk is named as such even
        // when the list is full.
        if (std::optional<Refusal> refusal = refusalBeforeAll(request.path)) {
            opened_.refused.push_back({shown, std::move(*refusal)});
            return;
        }
        if (opened_.disks.size() >= offeredDiskLimit) {
            // Not even opened: a disk the program does not list stays free.
            opened_.refused.push_back({shown, refusalBeyondLimit(request.path)});
            return;
        }
        std::variant<OpenedDisk, Refusal> result = tryOpen(request);
        if (Refusal* refusal = std::get_if<Refusal>(&result)) {
            opened_.refused.push_back({shown, std::move(*refusal)});
            return;
        }
        OpenedDisk& opened = std::get<OpenedDisk>(result);
        if (hasFaults(request.faults)) {
            // The wrapper takes over the disk inside it, which still owns the descriptor that the
            // claim refers to.
            opened.disk = std::make_unique<FaultyDisk>(std::move(opened.disk), request.faults);
        }
        // The four lists run in parallel: the same index means the same disk in each, so they must
        // grow together.
        opened_.disks.push_back(std::move(opened.disk));
        opened_.claims.push_back(std::move(opened.claim));
        opened_.facts.push_back(std::move(opened.facts));
        opened_.sanitizers.push_back(std::move(opened.sanitizer));
    }

  private:
    // The boot medium, and a disk that --keep names: refused before any
    // other question, never opened.
    std::optional<Refusal> refusalBeforeAll(const std::string& path) const {
        // A path that cannot be looked at, or an image, passes here; tryOpen finds the error
        // itself and gives its reason.
        struct stat status {};
        if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
            return std::nullopt;
        }
        if (isBootMedium(status, bootMedium_)) {
            return refusalOf(RefusalKind::bootMedium);
        }
        // Whole disks are compared, so a partition of a kept disk is refused too.
        if (std::find(keptDisks_.begin(), keptDisks_.end(), wholeDiskNumber(status)) !=
            keptDisks_.end()) {
            return refusalOf(RefusalKind::kept);
        }
        return std::nullopt;
    }

    // A storage already asked for, by every key it is known under.
    struct Named {
        std::vector<StorageKey> keys;
        std::string path;
    };

    // In use as far as the kernel tells without an open (the disks offered
    // already are this program's own), or beyond the limit.
    Refusal refusalBeyondLimit(const std::string& path) const {
        const std::variant<struct stat, Refusal> status = storageStatus(path);
        if (const struct stat* found = std::get_if<struct stat>(&status)) {
            const DiskStorage storage = storageOf(path, *found, users_);
            std::optional<Refusal> usage = kernelUsageOf(storage, users_);
            if (!storage.blockDevice) {
                std::vector<int> ownFds;
                for (const DiskClaim& claim : opened_.claims) {
                    ownFds.push_back(claim.fd);
                }
                keepMoreSerious(usage, processUsageOf(storage, users_, ownFds));
            }
            if (usage) {
                return *usage;
            }
        }
        // Also the answer when the path could not be looked at: that reason is not passed on here.
        return refusalOf(RefusalKind::beyondOfferedDisks);
    }

    // Gathers the reasons that can be known without opening the disk and returns the most serious,
    // rather than the first one found.
    std::variant<OpenedDisk, Refusal> tryOpen(const DiskRequest& request) {
        const std::variant<struct stat, Refusal> found = storageStatus(request.path);
        if (const Refusal* refusal = std::get_if<Refusal>(&found)) {
            return *refusal;
        }
        const struct stat& status = std::get<struct stat>(found);
        DiskStorage storage = storageOf(request.path, status, users_);
        std::optional<Refusal> refusal = kernelUsageOf(storage, users_);
        if (holdsReport(storage, report_)) {
            keepMoreSerious(refusal, refusalOf(RefusalKind::holdsReport));
        }
        // `unshared` waives one reason only, storage whose users cannot be seen. Whatever else is
        // unseen still refuses the disk.
        if (storage.unseen &&
            !(storage.unseen->kind == RefusalKind::storageUnseen && request.unshared)) {
            keepMoreSerious(refusal, storage.unseen);
        }
        if (refusal) {
            return *refusal;
        }
        // Compares storage, not paths, so two paths to one file or device are found out. One key
        // in common is enough.
        for (const Named& earlier : named_) {
            for (const StorageKey& known : storage.keys) {
                if (std::find(earlier.keys.begin(), earlier.keys.end(), known) !=
                    earlier.keys.end()) {
                    return refusalAt(RefusalKind::givenTwice, earlier.path);
                }
            }
        }
        // Recorded before the open, so a second request for storage that failed to open is
        // answered with givenTwice. Storage refused further up is not recorded, and a repeat gets
        // its own reason again.
        named_.push_back({storage.keys, request.path});
        return openDisk(request, status, std::move(storage));
    }

    // Opens the block device or image file that `status` describes, whose
    // storage is `storage`.
    std::variant<OpenedDisk, Refusal> openDisk(const DiskRequest& request,
                                               const struct stat& status, DiskStorage storage) {
        const bool blockDevice = S_ISBLK(status.st_mode);
        const std::string folder = blockDevice ? sysfsFolderOf(status.st_rdev) : std::string();
        if (blockDevice && sysfsIsPartition(folder)) {
            return refusalOf(RefusalKind::notWholeDisk);
        }
        if (blockDevice && sysfsIsReadOnly(folder)) {
            return refusalOf(RefusalKind::readOnly);
        }
        std::variant<ClaimedFd, Refusal> claimed =
            blockDevice ? claimBlockDevice(request.path, storage, users_)
                        : claimImage(storage, users_, leaseBreaks());
        if (Refusal* refusal = std::get_if<Refusal>(&claimed)) {
            return std::move(*refusal);
        }
        const ClaimKind kind = std::get<ClaimedFd>(claimed).kind;
        // From here on each early return closes the descriptor, which also drops the locks and the
        // lease taken with it.
        OwnedFd fd(std::get<ClaimedFd>(claimed).fd);
        // The path was looked at before it was opened, and could have come to name something else
        // in between. All checks so far were made on the earlier file, so the opened one must be
        // the same.
        if (!sameFile(fd.get(), blockDevice ? status : storage.fileStatus)) {
            return refusalOf(RefusalKind::changedWhileOpening);
        }
        const std::variant<DiskExtent, Refusal> measured =
            blockDevice ? measureBlockDevice(fd.get())
                        : measureImageFile(fd.get(), request.sectorSize);
        if (const Refusal* refusal = std::get_if<Refusal>(&measured)) {
            return *refusal;
        }
        const DiskExtent extent = std::get<DiskExtent>(measured);
        if (std::optional<Refusal> refusal =
                sectorSizeRefusal(request, blockDevice, extent.sectorSize)) {
            return *refusal;
        }
        auto sectors = static_cast<int64_t>(extent.bytes / extent.sectorSize);
        // Only a block device can get here with no sectors, such as a card reader without a card:
        // measureImageFile has already refused an image smaller than one sector.
        if (sectors == 0) {
            return refusalOf(RefusalKind::noMedium);
        }
        // These values last for an image only. For a block device the whole report is replaced
        // below by what the drive itself tells.
        DriveReport drive{imageIdentity(request.path), {}};
        if (std::optional<Refusal> refusal =
                carveHiddenArea(request, blockDevice, sectors, drive.hidden)) {
            return *refusal;
        }
        DiskFacts facts{{}, "image", {}, {}};
        std::unique_ptr<DriveSanitize> sanitizer;
        if (blockDevice) {
            DeviceScsiGeneric port(fd.get());
            drive = blockDeviceReport(folder, port, sectors, extent.sectorSize);
            std::error_code error;
            // The last folder of the resolved path bears the kernel's name, such as "sda". If it
            // cannot be resolved the name is empty, and neither a bus nor stable names are found.
            facts.kernelName = std::filesystem::canonical(folder, error).filename().string();
            facts.bus = diskBusOf(blockFolder, facts.kernelName);
            facts.stableNames = stableNamesOf(blockFolder, facts.kernelName);
            DeviceNvmeAdmin nvme(fd.get());
            facts.health = driveHealth(sysfsSubsystem(folder), port, nvme);
            // Must follow blockDeviceReport, whose IDENTIFY data it is given.
            sanitizer = blockDeviceSanitize(folder, fd.get(), drive.ataIdentify);
        }
        // Takes the descriptor's number while `fd` still has it; the release below hands the
        // descriptor itself to the LinuxDisk.
        DiskClaim claim{request.path, status, std::move(storage), fd.get(), kind, request.unshared};
        return OpenedDisk{std::make_unique<LinuxDisk>(
                              fd.release(), sectors, static_cast<uint16_t>(extent.sectorSize),
                              request.mode, std::move(drive.identity), drive.hidden),
                          std::move(claim), std::move(facts), std::move(sanitizer)};
    }

    // Made when the first image is claimed and shared by all later ones, so a run on block devices
    // alone starts no thread for it. It lives in the OpenedDisks because the leases must be
    // watched after this opener is gone.
    LeaseBreaks& leaseBreaks() {
        if (!opened_.leaseBreaks) {
            opened_.leaseBreaks = std::make_unique<LeaseBreaks>();
        }
        return *opened_.leaseBreaks;
    }

    OpenedDisks& opened_;
    // Must stay declared ahead of `report_`: members are initialised in the order of their
    // declaration, and `report_` is worked out from this one.
    const StorageUsers users_;
    const ReportPlace report_;
    const BootMedium bootMedium_;
    // The device numbers of the whole disks that --keep names.
    const std::vector<std::string> keptDisks_;
    std::vector<Named> named_;
};

}  // namespace

// Disks and refusals keep the order of the requests, and the first of two requests for the same
// storage is the one that counts.
OpenedDisks openDisks(const std::vector<DiskRequest>& requests, const std::string& reportPath,
                      const BootMedium& bootMedium) {
    OpenedDisks opened;
    DiskOpener opener(opened, reportPath, bootMedium);
    for (const DiskRequest& request : requests) {
        opener.open(request);
    }
    return opened;
}

// Works in two passes: every disk to keep is looked up before any disk is opened, since a disk
// found later to be kept would already have been claimed.
OpenedDisks discoverDisks(const std::string& reportPath, const BootMedium& bootMedium,
                          const std::vector<DiskRequest>& kept) {
    OpenedDisks opened;
    std::vector<std::string> keptDisks;
    for (const DiskRequest& keep : kept) {
        const std::string name = "--keep=" + diskNameOf(keep);
        std::variant<DiskRequest, Refusal> found = located(keep);
        if (Refusal* refusal = std::get_if<Refusal>(&found)) {
            // A name that leads to no disk is reported, as for example "--keep=serial=ABC", and
            // the search goes on with the others.
            opened.refused.push_back({name, std::move(*refusal)});
            continue;
        }
        const std::variant<struct stat, Refusal> status =
            storageStatus(std::get<DiskRequest>(found).path);
        if (const Refusal* refusal = std::get_if<Refusal>(&status)) {
            opened.refused.push_back({name, *refusal});
        } else if (S_ISBLK(std::get<struct stat>(status).st_mode)) {
            // Keeping a partition keeps its whole disk: for a partition 8:1 the number stored is
            // 8:0. A regular file adds nothing, as the search below offers block devices only.
            keptDisks.push_back(wholeDiskNumber(std::get<struct stat>(status)));
        }
    }
    DiskOpener opener(opened, reportPath, bootMedium, std::move(keptDisks));
    for (const std::string& name : wholeDiskNames(blockFolder)) {
        DiskRequest request;
        request.path = "/dev/" + name;
        // Only the node of this very disk: /dev may hold another under its name.
        struct stat status {};
        if (stat(request.path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) ||
            sysfsDeviceNumber(blockFolder, name) != deviceNumberText(status.st_rdev)) {
            // Passed over without a refusal, since nobody asked for this disk by name.
            continue;
        }
        opener.open(request);
    }
    return opened;
}
