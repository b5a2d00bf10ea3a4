/*
 * Opens the disks of a run, either those requested or the whole disks listed in sysfs, and sorts
 * them into opened disks and refused ones with a reason. Both ways lead through DiskOpener, which
 * examines the path, turns away duplicates and what is no disk, and then branches to a block
 * device or an image file. Each branch takes an exclusive hold, makes sure that the descriptor
 * belongs to the file examined before, works out the number of sectors and hands the descriptor to
 * a LinuxDisk. A request with faults gets its disk wrapped in a FaultyDisk.
 */
#include "platform/linux/disk_setup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/linux/block_device_sysfs.h"
#include "platform/linux/linux_disk.h"

namespace {

constexpr uint32_t smallestSector = 512;
constexpr uint32_t largestSector = 16384;

// Decides whether a disk is wrapped in a FaultyDisk at all, so a new kind of fault has no effect
// until it is tested here too.
bool hasFaults(const DiskFaults& faults) {
    return !faults.failWrite.empty() || !faults.failRead.empty() || !faults.corrupt.empty() ||
           faults.failReset || faults.identifyFailureAx != 0;
}

std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "not found";
        case EACCES:
        case EPERM:
            return "no permission";
        // EBUSY comes from opening a block device with O_EXCL, EWOULDBLOCK from the lock on an
        // image file; to the user both mean the same.
        case EBUSY:
        case EWOULDBLOCK:
            return "in use";
        case EROFS:
            return "read-only";
        case ENOMEDIUM:
            return "no medium";
        default:
            return std::strerror(error);
    }
}

// The same disk, whatever path named it.
struct DiskKey {
    bool blockDevice;
    dev_t device;
    ino_t inode;
    // Compares all three fields, so keyOf has to give the inode a fixed value where it does not
    // count.
    bool operator==(const DiskKey&) const = default;
};

// A block device is known by the device number it stands for, so two nodes of the same disk get
// equal keys. A file is known by its file system and inode, which makes hard links equal as well.
DiskKey keyOf(const struct stat& status) {
    if (S_ISBLK(status.st_mode)) {
        return {true, status.st_rdev, 0};
    }
    return {false, status.st_dev, status.st_ino};
}

// Closes the descriptor unless it was handed on.
class OpenFd {
  public:
    // Accepts the negative result of a failed open, so a caller can wrap the call directly and
    // test get() afterwards.
    explicit OpenFd(int fd) : fd_(fd) {}
    ~OpenFd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor closes nothing and the caller owns the descriptor.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The path may lead to something else by the time it is opened, so the descriptor itself is
// compared with the earlier stat. The file type is compared too because the key only separates
// block devices from the rest.
bool sameFile(int fd, const struct stat& expected) {
    struct stat status {};
    return fstat(fd, &status) == 0 && keyOf(status) == keyOf(expected) &&
           (status.st_mode & S_IFMT) == (expected.st_mode & S_IFMT);
}

bool supportedSectorSize(uint32_t size) {
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 520 & 519 is 512.
    // The lower bound keeps out zero, which would pass that test.
    return size >= smallestSector && size <= largestSector && (size & (size - 1)) == 0;
}

std::unique_ptr<DiskBackend> openBlockDevice(const DiskSpec& request, const struct stat& status,
                                             std::string& reason) {
    const std::string folder = sysfsFolderOf(status.st_rdev);
    if (sysfsIsPartition(folder)) {
        reason = "not a whole disk";
        return nullptr;
    }
    if (sysfsIsReadOnly(folder)) {
        reason = "read-only";
        return nullptr;
    }
    // O_EXCL fails with EBUSY while the disk or one of its partitions is
    // mounted, used as swap, or held by RAID, LVM or another program.
    OpenFd fd(open(request.path.c_str(), O_RDWR | O_EXCL | O_DIRECT | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        reason = openFailure(errno);
        return nullptr;
    }
    // The sysfs answers above were fetched for the device number in `status`, so they hold for
    // this descriptor only if it is the same device.
    if (!sameFile(fd.get(), status)) {
        reason = "changed while being opened";
        return nullptr;
    }
    int readOnly = 0;
    uint64_t bytes = 0;
    int sectorSize = 0;
    // Evaluation stops at the first call that fails, so errno below belongs to that one.
    if (ioctl(fd.get(), BLKROGET, &readOnly) != 0 || ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0 ||
        ioctl(fd.get(), BLKSSZGET, &sectorSize) != 0) {
        reason = std::string("size unknown: ") + std::strerror(errno);
        return nullptr;
    }
    if (readOnly != 0) {
        reason = "read-only";
        return nullptr;
    }
    // Has to come before the division by the sector size, as it excludes zero. It also makes the
    // later cast to uint16_t lossless, and a negative size turns into a huge unsigned one and is
    // refused.
    if (!supportedSectorSize(static_cast<uint32_t>(sectorSize))) {
        reason = "sector size " + std::to_string(sectorSize) + " not supported";
        return nullptr;
    }
    if (request.sectorSizeGiven && request.sectorSize != sectorSize) {
        reason = "has " + std::to_string(sectorSize) + "-byte sectors, not " +
                 std::to_string(request.sectorSize) + " (sector= is for image files)";
        return nullptr;
    }
    if (request.mode != BiosMode::extended && sectorSize != chsSectorBytes) {
        reason = "has " + std::to_string(sectorSize) +
                 "-byte sectors; bios=chs and bios=noparams need 512";
        return nullptr;
    }
    const int64_t sectors = static_cast<int64_t>(bytes / static_cast<uint64_t>(sectorSize));
    // A drive can be present and open without a medium in it, and then reports a size of zero.
    if (sectors == 0) {
        reason = "no medium";
        return nullptr;
    }
    return std::make_unique<LinuxDisk>(fd.release(), sectors, static_cast<uint16_t>(sectorSize),
                                       request.mode, sysfsIdentity(folder));
}

// An image has no drive to ask, so its file name without the folders serves as the model, made
// printable and fitted to the model's width.
DiskIdentity imageIdentity(const std::string& path) {
    DiskIdentity identity;
    identity.model =
        printableIdentityText(std::filesystem::path(path).filename().string(), modelTextWidth);
    identity.firmware = "IMAGE";
    return identity;
}

std::unique_ptr<DiskBackend> openImageFile(const DiskSpec& request, const struct stat& status,
                                           std::string& reason) {
    constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
    int raw = open(request.path.c_str(), flags | O_DIRECT);
    // Only EINVAL leads to a second attempt; any other error, such as a missing permission, is
    // reported as it is.
    if (raw < 0 && errno == EINVAL) {
        // The file system cannot do direct I/O: the disk works with plain I/O.
        raw = open(request.path.c_str(), flags);
    }
    OpenFd fd(raw);
    if (fd.get() < 0) {
        reason = openFailure(errno);
        return nullptr;
    }
    if (!sameFile(fd.get(), status)) {
        reason = "changed while being opened";
        return nullptr;
    }
    // Two runs must never erase the same image at once.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The lock is tied to
        // the open file, so it lasts until the descriptor is closed, and it excludes only those
        // who ask for it as well.
        reason = openFailure(errno);
        return nullptr;
    }
    // The size is read again under the lock, since the file may have changed after the first stat.
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    // A partial sector at the end is not part of the disk.
    const int64_t sectors = opened.st_size / request.sectorSize;
    // The division rounds down, so an empty file or one of 511 bytes with 512-byte sectors counts
    // as no disk.
    if (sectors == 0) {
        reason = "smaller than one sector of " + std::to_string(request.sectorSize) + " bytes";
        return nullptr;
    }
    return std::make_unique<LinuxDisk>(fd.release(), sectors, request.sectorSize, request.mode,
                                       imageIdentity(request.path));
}

// One object serves a whole list, as `seen_` has to remember the earlier requests. It keeps a
// reference to the result, which must outlive it.
class DiskOpener {
  public:
    explicit DiskOpener(OpenedDisks& opened) : opened_(opened) {}

    void open(const DiskSpec& request) {
        std::string reason;
        std::unique_ptr<DiskBackend> disk = tryOpen(request, reason);
        // A refusal is recorded and the remaining requests are still tried.
        if (!disk) {
            opened_.refused.push_back({request.path, reason});
            return;
        }
        if (hasFaults(request.faults)) {
            disk = std::make_unique<FaultyDisk>(std::move(disk), request.faults);
        }
        opened_.disks.push_back(std::move(disk));
    }

  private:
    std::unique_ptr<DiskBackend> tryOpen(const DiskSpec& request, std::string& reason) {
        struct stat status {};
        // stat follows symbolic links, so a link to a disk is judged, and compared with the
        // others, by its target.
        if (stat(request.path.c_str(), &status) != 0) {
            reason = openFailure(errno);
            return nullptr;
        }
        if (S_ISDIR(status.st_mode)) {
            reason = "a directory, not a disk";
            return nullptr;
        }
        if (!S_ISBLK(status.st_mode) && !S_ISREG(status.st_mode)) {
            reason = "neither a block device nor an image file";
            return nullptr;
        }
        const DiskKey key = keyOf(status);
        for (const DiskKey& seen : seen_) {
            if (seen == key) {
                reason = "given twice";
                return nullptr;
            }
        }
        // Noted before the attempt to open, so a disk that is refused and then named again is
        // reported the second time as given twice.
        seen_.push_back(key);
        return S_ISBLK(status.st_mode) ? openBlockDevice(request, status, reason)
                                       : openImageFile(request, status, reason);
    }

    OpenedDisks& opened_;
    std::vector<DiskKey> seen_;
};

// The device number sysfs gives for a disk, as "major:minor".
std::string sysfsDeviceNumber(const std::string& name) {
    // If the file cannot be read the text stays empty, which equals no "major:minor", and
    // discoverDisks passes over the disk.
    std::ifstream in("/sys/block/" + name + "/dev");
    std::string text;
    std::getline(in, text);
    return text;
}

}  // namespace

OpenedDisks openDisks(const std::vector<DiskSpec>& requests) {
    OpenedDisks opened;
    DiskOpener opener(opened);
    for (const DiskSpec& request : requests) {
        opener.open(request);
    }
    return opened;
}

OpenedDisks discoverDisks() {
    OpenedDisks opened;
    DiskOpener opener(opened);
    for (const std::string& name : wholeDiskNames("/sys/block")) {
        DiskSpec request;
        request.path = "/dev/" + name;
        // Only the node of this very disk: /dev may hold another under its name.
        struct stat status {};
        // For a node with major 8 and minor 0 sysfs must say "8:0". A name without such a node is
        // skipped silently and does not appear among the refused.
        if (stat(request.path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) ||
            sysfsDeviceNumber(name) != std::to_string(major(status.st_rdev)) + ":" +
                                           std::to_string(minor(status.st_rdev))) {
            continue;
        }
        opener.open(request);
    }
    return opened;
}
