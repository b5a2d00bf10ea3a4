// A disk's own erase on the Linux machine: what the drive offers, asked
// with queries alone when the disk is opened, and the erase itself, started
// and followed until the drive says it has ended. Each kind of drive
// follows its own commands' state machine:
// - ATA (SATA disks through libata): IDENTIFY DEVICE's word 59 tells the
//   methods, SANITIZE STATUS EXT whether sanitize is frozen, at work or
//   failed, and then its progress;
// - NVMe: Identify Controller's SANICAP tells Sanitize's methods, and the
//   Sanitize Status log its state and progress. A controller without
//   Sanitize whose Format NVM has secure erase (FNA) is formatted instead,
//   keeping the namespace's LBA format and settings; the format runs in a
//   thread of its own (the command returns only when it has ended), and
//   the namespace is identified again after it. Either is offered only
//   where it reaches exactly this namespace: one controller (CMIC), and,
//   unless a format is confined to the namespace it names, no namespace
//   but this one allocated (or, without namespace management, attached);
// - SCSI (SAS, virtio-scsi): REPORT SUPPORTED OPERATION CODES tells which of
//   SANITIZE's service actions the disk has, SANITIZE runs with IMMED, and
//   REQUEST SENSE tells its progress.
// A drive behind USB is not asked at all, nor is any disk on another bus.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/disks/identity/ata_pass_through.h"
#include "platform/linux/disks/identity/nvme_admin.h"
#include "platform/sanitize.h"

class DriveSanitize {
  public:
    explicit DriveSanitize(const SanitizeOffer& offer) : offer_(offer) {}
    virtual ~DriveSanitize() = default;
    DriveSanitize(const DriveSanitize&) = delete;
    DriveSanitize& operator=(const DriveSanitize&) = delete;

    // What the drive offered when it was found.
    const SanitizeOffer& offer() const { return offer_; }

    // Starts the erase by `method`, and where it stands right after: refused
    // without a word to the drive unless the method is one offered.
    SanitizeProgress start(SanitizeMethod method);
    // Where the drive's erase stands, as the drive tells now.
    virtual SanitizeProgress poll() = 0;

  protected:
    // Sends the erase; `method` is one offered.
    virtual SanitizeProgress send(SanitizeMethod method) = 0;

  private:
    SanitizeOffer offer_;
};

// SANITIZE STATUS EXT's answer. The state: at work, with its progress; its
// last erase succeeded or failed (the command is refused with "sanitize
// command unsuccessful"); or idle. Frozen: the drive refuses every erase
// until it is powered off.
struct AtaSanitizeStatus {
    SanitizeProgress progress;
    bool frozen = false;
};
AtaSanitizeStatus ataSanitizeStatus(const AtaAnswer& answer);

// The methods of IDENTIFY DEVICE's word 59 (methodBit each); none where
// the Sanitize Device feature set is not supported.
uint8_t ataSanitizeMethods(const AtaPage& identify);

// The erase of the ATA drive behind `port` that answered IDENTIFY DEVICE
// with `identify`.
std::unique_ptr<DriveSanitize> ataDriveSanitize(std::unique_ptr<ScsiGeneric> port,
                                                const AtaPage& identify);
// The erase of the SCSI disk behind `port`.
std::unique_ptr<DriveSanitize> scsiDriveSanitize(std::unique_ptr<ScsiGeneric> port);
// The erase of the NVMe namespace behind `port`.
std::unique_ptr<DriveSanitize> nvmeDriveSanitize(std::unique_ptr<NvmeAdmin> port);

// The erase of the whole-disk block device of sysfs folder `folder`, open
// as `fd` (which must stay open while the erase is used): by its bus, with
// `ataIdentify` the IDENTIFY DEVICE data where an ATA drive answered. Null
// for a disk that is not asked (behind USB, or on another bus).
std::unique_ptr<DriveSanitize> blockDeviceSanitize(const std::string& folder, int fd,
                                                   const std::optional<AtaPage>& ataIdentify);
