// The names that find a whole disk of the machine besides its kernel name:
// its serial number, and the stable names under /dev/disk/by-id/ and
// /dev/disk/by-path/ that udev's rules give it. Without udev (the live
// system) no such link exists, so the program derives the names from sysfs
// alone, for the buses it knows:
//   by-id:   ata-MODEL_SERIAL (SATA and IDE disks through libata, the model
//            whole where the kernel keeps the drive's ATA information page),
//            nvme-MODEL_SERIAL, nvme-MODEL_SERIAL_NSID and nvme-WWID,
//            usb-VENDOR_PRODUCT_SERIAL-TARGET:LUN (USB mass storage),
//            virtio-SERIAL;
//   by-path: pci-PCI-ata-PORT and pci-PCI-ata-PORT.DEVICE,
//            pci-PCI-nvme-NSID, pci-PCI-scsi-HOST:CHANNEL:TARGET:LUN,
//            pci-PCI-usb-0:PORTS:CONFIG.INTERFACE-scsi-0:CHANNEL:TARGET:LUN,
//            pci-PCI and virtio-pci-PCI (virtio-blk).
// Blanks become '_', as do characters outside letters, digits and
// "#+-.:=@_". Other SCSI disks get no by-id name.
#pragma once

#include <string>
#include <vector>

// The kernel names of the whole disks under `blockFolder` (normally
// /sys/block; see wholeDiskNames) whose serial number (sysfsSerial, uncut)
// is `serial`, in natural order; none for an empty serial.
std::vector<std::string> disksWithSerial(const std::string& blockFolder, const std::string& serial);

// The stable names of the whole disk `name` under `blockFolder`, each as
// "by-id/NAME" or "by-path/NAME".
std::vector<std::string> stableNamesOf(const std::string& blockFolder, const std::string& name);

// Whether `path` is a name under /dev/disk/by-id/ or /dev/disk/by-path/;
// `stableName` is then its "by-id/NAME" or "by-path/NAME".
bool isStableName(const std::string& path, std::string& stableName);

// The kernel names of the whole disks under `blockFolder` that have the
// stable name `stableName` ("by-id/NAME" or "by-path/NAME"), in natural
// order.
std::vector<std::string> disksWithStableName(const std::string& blockFolder,
                                             const std::string& stableName);

// The bus the whole disk `name` under `blockFolder` hangs on, as its names
// tell it: "ata" (SATA and IDE through libata), "nvme", "usb" (mass storage),
// "virtio", "scsi" (any other SCSI disk), "mmc", "loop"; empty for any other.
std::string diskBusOf(const std::string& blockFolder, const std::string& name);
