/*
 * Derives a disk's stable names from sysfs and searches the whole disks for one that bears a given
 * name or serial number. The lookups go forwards only: the names of each disk are built and
 * compared with the one asked for, so a name is never taken apart. The by-path names and the USB
 * cases rest on devicePathOf, which reads the buses off the folders that the disk's resolved sysfs
 * path passes through. A value that sysfs does not give leaves out the names that need it. No
 * state is kept between calls.
 */
#include "platform/linux/disks/disk_names.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/kernel_files.h"

namespace {

namespace fs = std::filesystem;

// The ATA information page: IDENTIFY DEVICE data from byte 60 on, and in
// it the model in words 27 to 46, each word's two bytes swapped.
constexpr std::size_t identifyInPage = 60;
// Word 27 begins at byte 54 of the IDENTIFY data, so the model begins at byte 60 + 54 = 114 of the
// page.
constexpr std::size_t modelInIdentify = 54;

std::string trimmedText(const fs::path& path) {
    return printableIdentityText(kernelFileText(path), std::string::npos);
}

// The search may match at position 0 only, so the rest of the text is not scanned.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// An empty text is refused, so that a bare "host" or "ata" with no number behind it does not count
// as a numbered folder.
bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "0000:00:1f.2": a PCI function.
bool isPciAddress(const std::string& text) {
    constexpr std::size_t length = 12;
    if (text.size() != length || text[4] != ':' || text[7] != ':' || text[10] != '.') {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 4 && i != 7 && i != 10 && !isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// The numbers of "2:0:1:0", a SCSI device's host, channel, target and LUN.
std::optional<std::vector<unsigned long>> scsiAddressOf(const std::string& text) {
    // Takes the text apart at its colons. "2:0:1:0" gives 2, 0, 1, 0; "2:0:1" has too few numbers,
    // and "2::1:0" fails on its empty part.
    std::vector<unsigned long> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        const std::string part =
            text.substr(start, colon == std::string::npos ? colon : colon - start);
        // Nine digits at most keep std::stoul within the range of unsigned long, so it cannot
        // throw.
        if (!allDigits(part) || part.size() > 9) {
            return std::nullopt;
        }
        numbers.push_back(std::stoul(part));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    constexpr std::size_t scsiNumbers = 4;
    return numbers.size() == scsiNumbers ? std::optional(numbers) : std::nullopt;
}

// "2-1.4:1.0": a USB interface (bus 2, ports 1.4, configuration 1,
// interface 0).
bool isUsbInterface(const std::string& text) {
    // The colon tells the interface from its device: the folder "2-1.4" has none and is passed
    // over, "2-1.4:1.0" matches.
    const std::size_t dash = text.find('-');
    return dash != std::string::npos && dash > 0 && allDigits(text.substr(0, dash)) &&
           text.find(':', dash) != std::string::npos;
}

// A character that udev keeps in a link's name; the others become '_'.
bool keptInName(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("#+-.:=@_").find(c) != std::string_view::npos;
}

// Every blank and every character not kept becomes '_'.
std::string escaped(const std::string& text) {
    std::string name = text;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !keptInName(c); }, '_');
    return name;
}

// Blanks at the ends dropped, each run of them one '_', then escaped: an
// identity text as the ATA, SCSI and USB names hold it.
std::string joinedWords(const std::string& text) {
    // A blank is only remembered, and written as '_' when another character follows. So blanks at
    // the start and the end leave nothing, and "WDC  WD10 " becomes "WDC_WD10".
    std::string words;
    bool blank = false;
    for (const char c : printableIdentityText(text, std::string::npos)) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !words.empty()) {
            words += '_';
        }
        blank = false;
        words += c;
    }
    return escaped(words);
}

// The whole model of an ATA disk from its ATA information page, else the
// part that INQUIRY's product field holds.
std::string ataModel(const fs::path& device) {
    const std::string page = kernelFileText(device / "vpd_pg89");
    constexpr std::size_t modelBytes = 40;
    // A page shorter than 60 + 54 + 40 = 154 bytes does not hold the whole model, and the reads
    // below would run past its end.
    if (page.size() >= identifyInPage + modelInIdentify + modelBytes) {
        std::string model;
        for (std::size_t i = 0; i < modelBytes; i += 2) {
            // The second byte of each word goes first: the stored bytes "DW" give "WD".
            const std::size_t at = identifyInPage + modelInIdentify + i;
            model += page[at + 1];
            model += page[at];
        }
        return model;
    }
    return kernelFileText(device / "model");
}

// What the path of a disk's device in sysfs passes through, nearest the
// disk last.
struct DevicePath {
    std::string pci;
    fs::path ataPort;
    std::string usbInterface;
    fs::path usbDevice;
    fs::path scsiHost;
    std::optional<std::vector<unsigned long>> scsiAddress;
    bool virtio = false;
};

// Walks the resolved path from the root down, so that a later folder of a kind replaces an earlier
// one. When the path cannot be resolved the result is empty, and callers find no PCI address in
// it.
DevicePath devicePathOf(const fs::path& disk) {
    DevicePath path;
    std::error_code error;
    const fs::path canonical = fs::canonical(disk, error);
    if (error) {
        return path;
    }
    fs::path folder;
    for (const fs::path& part : canonical) {
        folder /= part;
        const std::string name = part.string();
        if (isPciAddress(name)) {
            // Behind a bridge the path holds several PCI functions. Each one clears what was found
            // before it, so in the end only the last function and the folders below it count.
            path = DevicePath{};
            path.pci = name;
        } else if (startsWith(name, "ata") && allDigits(name.substr(3))) {
            path.ataPort = folder;
        } else if (isUsbInterface(name)) {
            path.usbInterface = name;
            // The interface's parent folder is the USB device itself, where byIdNames reads the
            // serial number.
            path.usbDevice = folder.parent_path();
        } else if (startsWith(name, "host") && allDigits(name.substr(4))) {
            path.scsiHost = folder;
        } else if (startsWith(name, "virtio") && allDigits(name.substr(6))) {
            path.virtio = true;
        } else if (std::optional<std::vector<unsigned long>> address = scsiAddressOf(name)) {
            path.scsiAddress = address;
        }
    }
    return path;
}

// "H:C:T:L" with the host counted from the lowest host beside it, as two
// controllers of one kind keep their names whichever is found first.
std::string relativeScsiAddress(const DevicePath& path) {
    // Needs a path whose scsiAddress is set; byPathNames checks that first. With host6 and host7
    // side by side, the address 7:0:0:0 becomes "1:0:0:0".
    const std::vector<unsigned long>& address = *path.scsiAddress;
    // Starting from the disk's own host keeps the base at or below it, so the subtraction at the
    // end cannot wrap around.
    unsigned long base = address[0];
    for (const fs::path& entry : folderEntries(path.scsiHost.parent_path())) {
        const std::string name = entry.filename().string();
        // A name below 14 characters has at most nine digits after "host", which std::stoul can
        // hold.
        if (startsWith(name, "host") && allDigits(name.substr(4)) && name.size() < 14) {
            base = std::min(base, std::stoul(name.substr(4)));
        }
    }
    return std::to_string(address[0] - base) + ":" + std::to_string(address[1]) + ":" +
           std::to_string(address[2]) + ":" + std::to_string(address[3]);
}

// Adds nothing for a disk that has no PCI function in its path, since each name here is built on
// that address.
void byPathNames(const fs::path& disk, const std::string& name, std::vector<std::string>& names) {
    const DevicePath path = devicePathOf(disk);
    if (path.pci.empty()) {
        return;
    }
    const std::string pci = "by-path/pci-" + path.pci;
    // ATA and USB disks have a SCSI host and address too, so they must be asked about before the
    // plain SCSI case, which would otherwise take them.
    if (!path.ataPort.empty() && path.scsiAddress) {
        const std::string portName = path.ataPort.filename().string();
        const std::string port = trimmedText(path.ataPort / "ata_port" / portName / "port_no");
        if (!port.empty()) {
            // Port 1 with target 0 gives two names, ending in "-ata-1" and "-ata-1.0".
            names.push_back(pci + "-ata-" + port);
            names.push_back(pci + "-ata-" + port + "." + std::to_string((*path.scsiAddress)[2]));
        }
    } else if (!path.usbInterface.empty() && path.scsiAddress) {
        // The bus number before the dash is dropped: "2-1.4:1.0" gives "-usb-0:1.4:1.0".
        names.push_back(pci +
                        "-usb-0:" + path.usbInterface.substr(path.usbInterface.find('-') + 1) +
                        "-scsi-" + relativeScsiAddress(path));
    } else if (!path.scsiHost.empty() && path.scsiAddress) {
        names.push_back(pci + "-scsi-" + relativeScsiAddress(path));
    } else if (startsWith(name, "nvme")) {
        const std::string nsid = trimmedText(disk / "nsid");
        if (!nsid.empty()) {
            names.push_back(pci + "-nvme-" + nsid);
        }
    } else if (path.virtio && startsWith(name, "vd")) {
        names.push_back(pci);
        names.push_back("by-path/virtio-pci-" + path.pci);
    }
}

// Sorts by the kernel name first, as each kind of disk keeps its identity in other sysfs files. A
// disk of a kind not handled here adds no name.
void byIdNames(const fs::path& disk, const std::string& name, std::vector<std::string>& names) {
    const fs::path device = disk / "device";
    const std::string serial = sysfsSerial(disk.string(), std::string::npos);
    if (startsWith(name, "vd")) {
        if (!serial.empty()) {
            names.push_back("by-id/virtio-" + escaped(serial));
        }
        return;
    }
    if (startsWith(name, "nvme")) {
        const std::string model = trimmedText(device / "model");
        const std::string nsid = trimmedText(disk / "nsid");
        const std::string wwid = trimmedText(disk / "wwid");
        if (!model.empty() && !serial.empty()) {
            const std::string both = "by-id/nvme-" + escaped(model + "_" + serial);
            names.push_back(both);
            // The longer name adds the namespace number, for example "_1", to the same model and
            // serial number.
            if (!nsid.empty()) {
                names.push_back(both + "_" + escaped(nsid));
            }
        }
        if (!wwid.empty()) {
            names.push_back("by-id/nvme-" + escaped(wwid));
        }
        return;
    }
    if (!startsWith(name, "sd") || serial.empty()) {
        return;
    }
    // libata presents its disks as SCSI disks with the vendor "ATA". They are named here and left,
    // so the USB case below sees only disks with another vendor.
    if (trimmedText(device / "vendor") == "ATA") {
        names.push_back("by-id/ata-" + joinedWords(ataModel(device)) + "_" + joinedWords(serial));
        return;
    }
    const DevicePath path = devicePathOf(disk);
    if (!path.usbInterface.empty() && path.scsiAddress) {
        const std::string usbSerial = trimmedText(path.usbDevice / "serial");
        if (!usbSerial.empty()) {
            // The serial number here is the USB device's own, not the one that sysfsSerial gave.
            // Target 0 and LUN 0 end the name in "-0:0".
            names.push_back("by-id/usb-" + joinedWords(kernelFileText(device / "vendor")) + "_" +
                            joinedWords(kernelFileText(device / "model")) + "_" +
                            joinedWords(usbSerial) + "-" + std::to_string((*path.scsiAddress)[2]) +
                            ":" + std::to_string((*path.scsiAddress)[3]));
        }
    }
}

}  // namespace

std::vector<std::string> disksWithSerial(const std::string& blockFolder,
                                         const std::string& serial) {
    std::vector<std::string> disks;
    // Without this, an empty serial would match every disk that reports none.
    if (serial.empty()) {
        return disks;
    }
    for (const std::string& name : wholeDiskNames(blockFolder)) {
        if (sysfsSerial((fs::path(blockFolder) / name).string(), std::string::npos) == serial) {
            disks.push_back(name);
        }
    }
    return disks;
}

// Names by identity come first, then those by place; the list is empty when sysfs gives too little
// for either.
std::vector<std::string> stableNamesOf(const std::string& blockFolder, const std::string& name) {
    const fs::path disk = fs::path(blockFolder) / name;
    std::vector<std::string> names;
    byIdNames(disk, name, names);
    byPathNames(disk, name, names);
    return names;
}

// Checks the form of the path only, not whether a link or a disk stands behind it. The folder
// alone, or a further slash after it, is no name, and `stableName` is then left as it was.
bool isStableName(const std::string& path, std::string& stableName) {
    for (const char* folder : {"/dev/disk/by-id/", "/dev/disk/by-path/"}) {
        const std::string prefix = folder;
        if (startsWith(path, prefix) && path.size() > prefix.size() &&
            path.find('/', prefix.size()) == std::string::npos) {
            // Only "/dev/disk/" is cut off: "/dev/disk/by-id/ata-X" becomes "by-id/ata-X", the
            // form in which stableNamesOf gives its names.
            stableName = path.substr(std::string("/dev/disk/").size());
            return true;
        }
    }
    return false;
}

// More than one disk can come back, for instance when two report the same model and serial number;
// choosing among them is left to the caller.
std::vector<std::string> disksWithStableName(const std::string& blockFolder,
                                             const std::string& stableName) {
    std::vector<std::string> disks;
    for (const std::string& name : wholeDiskNames(blockFolder)) {
        const std::vector<std::string> names = stableNamesOf(blockFolder, name);
        if (std::find(names.begin(), names.end(), stableName) != names.end()) {
            disks.push_back(name);
        }
    }
    return disks;
}

// The kernel name settles most buses. Names in "sd" are shared by USB, ATA and other SCSI disks,
// so for them the sysfs path is asked first and the vendor after it.
std::string diskBusOf(const std::string& blockFolder, const std::string& name) {
    const fs::path disk = fs::path(blockFolder) / name;
    for (const char* kernelKind : {"nvme", "mmc", "loop"}) {
        if (startsWith(name, kernelKind)) {
            return kernelKind;
        }
    }
    if (startsWith(name, "vd")) {
        return "virtio";
    }
    if (!startsWith(name, "sd")) {
        return {};
    }
    if (!devicePathOf(disk).usbInterface.empty()) {
        return "usb";
    }
    return trimmedText(disk / "device" / "vendor") == "ATA" ? "ata" : "scsi";
}
