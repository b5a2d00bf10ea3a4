/*
 * Reads facts about block devices out of sysfs text files and turns them into names, device
 * numbers and identity texts. Callers pass a device's folder or the block folder; the functions
 * read small files beneath it, and apart from loop backing paths the text is trimmed, made
 * printable and cut before it is compared or returned. Nothing is kept between calls, so each
 * answer reflects sysfs at that moment. Lists are sorted with naturalLess.
 */
#include "platform/linux/disks/block_device_sysfs.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>

#include "platform/linux/kernel_files.h"

namespace {

namespace fs = std::filesystem;

// A SCSI unit serial number page: 4 header bytes, then the number.
constexpr std::size_t vpdHeaderBytes = 4;

std::string readFile(const fs::path& path) {
    return kernelFileText(path);
}

bool pathExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The first of the files that holds something besides blanks.
std::string firstNonBlank(const std::vector<fs::path>& candidates, std::size_t width) {
    for (const fs::path& path : candidates) {
        std::string text = readFile(path);
        // The header goes before trimming, because trimming also strips NUL bytes: a header that
        // began with one would shrink, and the cut at 4 would then take characters of the number.
        // A page of 4 bytes or fewer counts as blank.
        if (path.filename() == "vpd_pg80") {
            text = text.size() > vpdHeaderBytes ? text.substr(vpdHeaderBytes) : std::string();
        }
        text = printableIdentityText(text, width);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

bool startsWith(const std::string& text, const char* prefix) {
    // With a start position of 0, rfind can match only at the front and doesn't search the rest of
    // the text.
    return text.rfind(prefix, 0) == 0;
}

bool isEmmcExtraArea(const std::string& name) {
    // So mmcblk0boot0 and mmcblk0rpmb are left out, while mmcblk0 itself stays.
    return startsWith(name, "mmcblk") &&
           (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos);
}

// Tests the name first, which needs no file, then what sysfs says. These are prefix tests, so "md"
// covers md0 and md127 alike.
bool worthOffering(const fs::path& folder) {
    const std::string name = folder.filename().string();
    for (const char* prefix : {"ram", "zram", "dm-", "md", "sr", "fd"}) {
        if (startsWith(name, prefix)) {
            return false;
        }
    }
    if (isEmmcExtraArea(name)) {
        return false;
    }
    if (startsWith(name, "loop") &&
        printableIdentityText(readFile(folder / "loop" / "backing_file"), std::string::npos)
            .empty()) {
        return false;
    }
    const std::string size = printableIdentityText(readFile(folder / "size"), std::string::npos);
    // The size is compared as text once its newline is trimmed. A size that can't be read counts
    // like a size of 0.
    if (size.empty() || size == "0") {
        return false;
    }
    // Only a "1" hides a device; empty text leaves it on offer.
    return printableIdentityText(readFile(folder / "hidden"), 1) != "1" &&
           !sysfsIsPartition(folder.string());
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The USB device that the disk lies on: the first folder up from the
// disk's own that has a vendor number; empty for a disk on no USB device.
fs::path usbDeviceOf(const fs::path& device) {
    std::error_code error;
    // The links must be resolved first: parent_path works on the text of the path, and only the
    // real path climbs through the buses the disk hangs on. The nearest match counts because hubs
    // further up have an idVendor as well.
    fs::path folder = fs::canonical(device, error);
    for (; !error && !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path()) {
        if (pathExists(folder / "idVendor")) {
            return folder;
        }
    }
    return {};
}

// The serial number of the USB device that the disk lies on, in its
// descriptor; empty for a disk on no USB device.
std::string usbDeviceSerial(const fs::path& device, std::size_t width) {
    const fs::path usb = usbDeviceOf(device);
    return usb.empty() ? std::string() : printableIdentityText(readFile(usb / "serial"), width);
}

}  // namespace

std::string sysfsFolderOf(dev_t device) {
    // Device 8:17 gives /sys/dev/block/8:17. That entry is a link, so functions that need the
    // parent folder or the kernel name resolve it first.
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

bool sysfsIsPartition(const std::string& folder) {
    return pathExists(fs::path(folder) / "partition");
}

std::string sysfsWholeDiskOf(const std::string& folder) {
    if (!sysfsIsPartition(folder)) {
        return {};
    }
    // A partition's folder lies within its disk's folder.
    std::error_code error;
    // For sdb1 the resolved path ends in sdb/sdb1, so its parent is sdb, whose dev file holds the
    // disk's number. Without resolving, the parent of /sys/dev/block/8:17 would be /sys/dev/block.
    const fs::path disk = fs::canonical(folder, error).parent_path();
    return error ? std::string() : printableIdentityText(readFile(disk / "dev"), std::string::npos);
}

bool sysfsIsReadOnly(const std::string& folder) {
    return printableIdentityText(readFile(fs::path(folder) / "ro"), 1) == "1";
}

std::vector<SysfsPartition> sysfsPartitionsOf(const std::string& folder) {
    std::vector<SysfsPartition> partitions;
    for (const fs::path& entry : folderEntries(folder)) {
        // A disk's folder also holds entries such as queue and holders; the "partition" file tells
        // partitions from these.
        if (sysfsIsPartition(entry.string())) {
            partitions.push_back(
                {entry.filename().string(),
                 printableIdentityText(readFile(entry / "dev"), std::string::npos)});
        }
    }
    std::sort(partitions.begin(), partitions.end(),
              [](const SysfsPartition& a, const SysfsPartition& b) {
                  return naturalLess(a.name, b.name);
              });
    return partitions;
}

std::vector<std::string> sysfsHolders(const std::string& folder) {
    std::vector<std::string> holders;
    for (const fs::path& entry : folderEntries(fs::path(folder) / "holders")) {
        holders.push_back(entry.filename().string());
    }
    std::sort(holders.begin(), holders.end(), naturalLess);
    return holders;
}

std::string printableIdentityText(const std::string& text, std::size_t width) {
    // Trimming comes first so that a newline or NUL at the ends disappears instead of turning into
    // '?'. Within the text, a tab does become '?'.
    std::string result = trimmedIdentityText(text, width);
    for (char& c : result) {
        // Bytes from 0x80 up are caught whether char is signed (they are negative, below 0x20) or
        // unsigned (above 0x7E).
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return result;
}

std::string trimmedIdentityText(const std::string& text, std::size_t width) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    // The cut comes last, so leading blanks don't use up the width, though the result can end in
    // an inner blank: "  AB CD  " at width 3 gives "AB ". A width of npos keeps everything, and
    // text of blanks alone gives an empty string.
    return text.substr(begin, std::min(end - begin, width));
}

bool sysfsOnUsb(const std::string& folder) {
    return !usbDeviceOf(fs::path(folder) / "device").empty();
}

std::string sysfsSubsystem(const std::string& folder) {
    std::error_code error;
    const fs::path subsystem = fs::canonical(fs::path(folder) / "device" / "subsystem", error);
    return error ? std::string() : subsystem.filename().string();
}

std::string sysfsSerial(const std::string& folder, std::size_t width) {
    const fs::path base(folder);
    const fs::path device = base / "device";
    std::string serial =
        firstNonBlank({device / "serial", base / "serial", device / "vpd_pg80"}, width);
    // The USB descriptor comes last because it describes the USB device, not the disk: several
    // disks behind one bridge would all get the same number.
    return serial.empty() ? usbDeviceSerial(device, width) : serial;
}

DiskIdentity sysfsIdentity(const std::string& folder) {
    const fs::path base(folder);
    const fs::path device = base / "device";
    DiskIdentity identity;
    identity.model = firstNonBlank({device / "model"}, modelTextWidth);
    // INQUIRY's vendor belongs to a SCSI disk's model; libata gives every
    // ATA disk the vendor "ATA", which names no maker.
    const std::string vendor = firstNonBlank({device / "vendor"}, modelTextWidth);
    // Vendor texts are already trimmed here, so a padded "ATA" matches too. A vendor without a
    // model is not used alone.
    if (!identity.model.empty() && !vendor.empty() && vendor != "ATA" &&
        sysfsSubsystem(folder) == "scsi") {
        // Cut again, since vendor, blank and model together can exceed the width that each kept
        // to.
        identity.model = printableIdentityText(vendor + " " + identity.model, modelTextWidth);
    }
    if (identity.model.empty()) {
        std::error_code ignored;
        // Resolving turns a folder such as /sys/dev/block/8:16 into one that ends in the kernel
        // name, sdb. If that fails the path is empty, and so is the model.
        identity.model =
            printableIdentityText(fs::canonical(base, ignored).filename().string(), modelTextWidth);
    }
    identity.serial = sysfsSerial(folder);
    identity.firmware = firstNonBlank({device / "firmware_rev", device / "rev"}, firmwareTextWidth);
    return identity;
}

std::vector<std::string> wholeDiskNames(const std::string& blockFolder) {
    std::vector<std::string> names;
    for (const fs::path& entry : folderEntries(blockFolder)) {
        if (worthOffering(entry)) {
            names.push_back(entry.filename().string());
        }
    }
    // Sorting must come before the partition below, which is stable and so keeps natural order
    // within both groups. Sorting alone would put loop0 ahead of sda.
    std::sort(names.begin(), names.end(), naturalLess);
    // The machine's own disks are what a user looks for first.
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return !startsWith(name, "loop"); });
    return names;
}

std::vector<BoundLoop> boundLoopDevices(const std::string& blockFolder) {
    std::vector<BoundLoop> loops;
    for (const fs::path& entry : folderEntries(blockFolder)) {
        const std::string name = entry.filename().string();
        if (!startsWith(name, "loop")) {
            continue;
        }
        // Read raw, with just the final newline removed: a path may hold blanks or non-ASCII
        // bytes, and trimming or replacing them would make it name another file.
        std::string backing = readFile(entry / "loop" / "backing_file");
        if (!backing.empty() && backing.back() == '\n') {
            backing.pop_back();
        }
        if (!backing.empty()) {
            loops.push_back({name, sysfsDeviceNumber(blockFolder, name), backing});
        }
    }
    std::sort(loops.begin(), loops.end(),
              [](const BoundLoop& a, const BoundLoop& b) { return naturalLess(a.name, b.name); });
    return loops;
}

std::string sysfsDeviceNumber(const std::string& blockFolder, const std::string& name) {
    return printableIdentityText(readFile(fs::path(blockFolder) / name / "dev"), std::string::npos);
}

// For nvme0n2 and nvme0n10, the letters and the run "0" match, then "2" is shorter than "10" and
// sorts first. Names that differ only in leading zeros, such as a01 and a1, are equivalent:
// neither is less.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            // Leading zeros aside, the longer run is the larger number.
            std::size_t startA = i;
            std::size_t startB = j;
            // Stops before the last digit, so "000" becomes "0" and a run is never empty.
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            const std::string_view runA(a.data() + startA, endA - startA);
            const std::string_view runB(b.data() + startB, endB - startB);
            // Comparing lengths and then text avoids converting to an integer, so a run of any
            // length can't overflow. At equal length, text order is number order: "12" before
            // "19".
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // Compares what remains, not whole sizes, since skipped zeros can leave i and j apart. "sda"
    // has 0 left against 1 for "sda1" and sorts first.
    return a.size() - i < b.size() - j;
}
