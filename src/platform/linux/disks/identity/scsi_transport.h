// The SG_IO transport beneath this room's SCSI commands. Only the room's
// command builders send through it, each of its own listed commands: ATA
// PASS-THROUGH (ata_pass_through.h) and the SCSI sanitize queries and
// commands (scsi_sanitize.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/linux/disks/identity/ata_pass_through.h"

inline constexpr std::size_t scsiSenseBytes = 64;

// What a SCSI command sent through SG_IO came back with; `sent` false where
// the transport failed and nothing is known of the device's answer.
struct ScsiAnswer {
    bool sent = false;
    uint8_t status = 0;
    std::array<uint8_t, scsiSenseBytes> sense{};
    std::size_t senseLength = 0;
    int resid = 0;
};

// Sends the command `cdb` of `cdbLength` bytes, waiting for it at most
// 15 s; `direction` SG_DXFER_NONE, _TO_DEV or _FROM_DEV with `data` of
// `bytes`.
ScsiAnswer sendScsi(ScsiGeneric& port, const uint8_t* cdb, std::size_t cdbLength, int direction,
                    uint8_t* data, unsigned int bytes);
template <std::size_t N>
ScsiAnswer sendScsi(ScsiGeneric& port, const std::array<uint8_t, N>& cdb, int direction,
                    uint8_t* data, unsigned int bytes) {
    return sendScsi(port, cdb.data(), N, direction, data, bytes);
}
