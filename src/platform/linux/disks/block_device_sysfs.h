// What sysfs tells about block devices: whole disk or partition, read-only,
// identity, the machine's whole disks, and the files loop devices are bound to.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/pc/disk_backend.h"

// The widths of the identity texts in ATA IDENTIFY DEVICE data.
inline constexpr std::size_t modelTextWidth = 40;
inline constexpr std::size_t serialTextWidth = 20;
inline constexpr std::size_t firmwareTextWidth = 8;

// The sysfs folder of the block device with this device number.
std::string sysfsFolderOf(dev_t device);

// Whether the device in `folder` is a partition rather than a whole disk.
bool sysfsIsPartition(const std::string& folder);
// The device number ("major:minor") of the whole disk that holds the
// partition in `folder`; empty when `folder` is no partition.
std::string sysfsWholeDiskOf(const std::string& folder);
// Whether the kernel marks the device in `folder` read-only.
bool sysfsIsReadOnly(const std::string& folder);

// A partition of a whole disk.
struct SysfsPartition {
    std::string name;          // "sdb1"
    std::string deviceNumber;  // "8:17"
};
// The partitions of the whole disk in `folder`, in natural order.
std::vector<SysfsPartition> sysfsPartitionsOf(const std::string& folder);
// The kernel names of the block devices (device mapper, RAID) that hold the
// device in `folder`, in natural order.
std::vector<std::string> sysfsHolders(const std::string& folder);

// The bus or class of the device beneath the block device in `folder`:
// "scsi", "nvme", "virtio", ...; empty when it has none (loop devices).
std::string sysfsSubsystem(const std::string& folder);

// Whether the disk in `folder` lies on a USB device (behind a bridge).
bool sysfsOnUsb(const std::string& folder);

// The serial number of the disk in `folder` as its bus tells it, trimmed,
// made printable and cut to `width` characters (the ATA width unless told): NVMe's controller and
// virtio in sysfs, a SCSI disk (ATA ones too, through libata) in its unit serial number page, and a
// disk behind a USB bridge that gives no such page in the USB device's own descriptor. Empty where
// none is told.
std::string sysfsSerial(const std::string& folder, std::size_t width = serialTextWidth);

// Model, serial number (sysfsSerial) and firmware revision as the kernel
// knows them (SCSI, ATA, NVMe, USB and virtio disks), each trimmed and cut
// to its ATA width and made printable ASCII. A SCSI disk's model is
// INQUIRY's vendor and product joined by a blank (ATA disks through libata:
// the product alone); a disk without a model gets its kernel name.
DiskIdentity sysfsIdentity(const std::string& folder);

// Trims blanks at both ends, turns bytes outside printable ASCII into '?' and
// cuts the result to `width` characters.
std::string printableIdentityText(const std::string& text, std::size_t width);
// Trims blanks at both ends and cuts the result to `width` characters.
std::string trimmedIdentityText(const std::string& text, std::size_t width);

// The names of the whole disks under `blockFolder` (normally /sys/block)
// worth offering: the machine's own disks in natural order (sda, sdb, ...,
// nvme0n1, nvme0n2, nvme0n10), then the loop devices in natural order.
// Left out without a word: devices of size 0, RAM disks, zram,
// device-mapper and md devices, optical and floppy drives, hidden devices,
// the boot and RPMB areas of eMMC chips, and loop devices without a backing
// file.
std::vector<std::string> wholeDiskNames(const std::string& blockFolder);

// A loop device that is bound to a backing file.
struct BoundLoop {
    std::string name;          // "loop3"
    std::string deviceNumber;  // "7:3", as sysfs gives it
    // As the kernel names it; a file since deleted carries " (deleted)".
    std::string backingFile;
};

// The loop devices under `blockFolder` (normally /sys/block) that are bound
// to a backing file, in natural order of their names.
std::vector<BoundLoop> boundLoopDevices(const std::string& blockFolder);

// The device number of the block device `name` under `blockFolder`, as
// "major:minor"; empty when sysfs does not give it.
std::string sysfsDeviceNumber(const std::string& blockFolder, const std::string& name);

// Orders names with their digit runs compared as numbers.
bool naturalLess(const std::string& a, const std::string& b);
