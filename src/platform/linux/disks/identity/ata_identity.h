// What an ATA drive says of itself: its IDENTIFY DEVICE data, and the
// sectors it hides behind a Host Protected Area or a Device Configuration
// Overlay. Decoding and arithmetic are pure; the drive is asked through a
// ScsiGeneric, never told to change anything: a hidden area stays as it is.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/hidden_sectors.h"
#include "platform/linux/disks/identity/ata_pass_through.h"
#include "platform/pc/disk_backend.h"

// What identify data says that the program needs.
struct IdentifyFacts {
    // The data of an ATA device (word 0 bit 15 clear) with LBA addressing,
    // intact (its checksum right where word 255 carries one), and with user
    // sectors.
    bool valid = false;
    bool lba48 = false;         // 48-bit addressing (word 83 bit 10)
    bool hpaSupported = false;  // Host Protected Area feature set (word 82 bit 10)
    bool dcoSupported = false;  // Device Configuration Overlay (word 83 bit 11)
    // The user-addressable sectors: words 100-103 with 48-bit addressing,
    // else words 60-61.
    uint64_t userSectors = 0;
    // Words 117-118 where word 106 says logical sectors are longer than 512.
    uint32_t logicalSectorBytes = 512;
};

IdentifyFacts identifyFacts(const AtaPage& identify);

// The maximum LBA that DEVICE CONFIGURATION IDENTIFY data allows (words
// 3-6): the drive's full size, even where an overlay makes it report less.
// Nothing when the data is not intact.
std::optional<uint64_t> overlayMaximumLba(const AtaPage& overlay);

// The native maximum address in the answer to READ NATIVE MAX ADDRESS
// (`extended` false: 28 bits, 27:24 in the device register) or to its EXT
// form (48 bits). Nothing when the query failed.
//
// Fixed-format sense data (what libata gives unless the disk's D_SENSE is
// set) has room for bits 23:0 of an EXT answer only. The address is then
// the lowest with those bits that is not below the user area's last sector
// (`userSectors` - 1): exact for an area of fewer than 2^24 sectors (8 GiB
// of 512 bytes); a larger one is counted short by a multiple of 2^24, and
// one of exactly such a multiple is missed.
std::optional<uint64_t> nativeMaxAddress(const AtaAnswer& answer, bool extended,
                                         uint64_t userSectors);

// The sectors hidden beyond the `userSectors`: by the Host Protected Area
// up to the native maximum address, and by the overlay from there up to its
// maximum LBA. Where the native maximum is not known the overlay's hidden
// sectors begin at the user area's end.
HiddenSectors hiddenSectorsOf(uint64_t userSectors, std::optional<uint64_t> nativeMax,
                              std::optional<uint64_t> overlayMaximum);

// The identity of identify data: model (words 27-46), serial number (words
// 10-19) and firmware (words 23-26) with the drive's own blanks, and the
// data itself for function 25h. Bytes of the texts outside printable ASCII
// become '?' in both (and a checksum in word 255 is made right again), so
// that nothing but text reaches the screen and the report.
DiskIdentity identityFromIdentify(const AtaPage& identify);

// What an ATA drive told.
struct AtaDriveAnswers {
    // Nothing: no ATA drive answered IDENTIFY DEVICE with valid data.
    std::optional<AtaPage> identify;
    IdentifyFacts facts;
    HiddenSectors hidden;
};

// Sends IDENTIFY DEVICE; where valid data comes back, READ NATIVE MAX
// ADDRESS (EXT with 48-bit addressing) if the Host Protected Area feature
// set is supported, and DEVICE CONFIGURATION IDENTIFY if the overlay is.
AtaDriveAnswers askAtaDrive(ScsiGeneric& port);
