// The drive's own erase: the sanitize commands of ATA, NVMe and SCSI
// drives, and NVMe's Format NVM with secure erase. Overwriting reaches the
// sectors a drive lets the host address; a flash drive also keeps spare
// and retired blocks that only the drive itself can erase.
#pragma once

#include <cstdint>

// Whether the build has the drive's own erase: KEHRWERK.COM has none (its
// build sets 0), so that none of it takes room there.
#ifndef KEHRWERK_DRIVE_ERASE
#error "the build sets KEHRWERK_DRIVE_ERASE, whether it has the drive's own erase"
#endif
inline constexpr bool buildHasDriveErase = KEHRWERK_DRIVE_ERASE != 0;

// How the drive erases itself.
enum class SanitizeMethod : uint8_t { blockErase, cryptoErase, overwrite };

constexpr uint8_t methodBit(SanitizeMethod method) {
    return static_cast<uint8_t>(1u << static_cast<uint8_t>(method));
}

// The command that carries it.
enum class SanitizeCommand : uint8_t {
    none,
    ataSanitize,   // ATA SANITIZE: BLOCK ERASE EXT, CRYPTO SCRAMBLE EXT, OVERWRITE EXT
    nvmeSanitize,  // NVMe Sanitize
    nvmeFormat,    // NVMe Format NVM with secure erase: user data (block), or crypto
    scsiSanitize,  // SCSI SANITIZE
};

// Why a drive's own erase is not offered.
enum class SanitizeBar : uint8_t {
    none,
    // The machine does not ask: an image file, a drive behind USB (a bridge
    // cannot be known to pass the command on without trying it), a drive
    // on a bus without such commands.
    notAsked,
    // The drive has none of the commands.
    lacking,
    // ATA: sanitize is frozen until the drive is powered off.
    frozen,
    // NVMe: the erase would reach beyond the disk: the subsystem has more
    // than one controller, or namespaces other than this one.
    sharedDevice,
};

// Where a drive's own erase stands.
enum class SanitizeState : uint8_t {
    // No erase at work, and none failed.
    idle,
    running,
    succeeded,
    // The drive reports its erase failed: it refuses reads and writes
    // until an erase succeeds.
    failed,
    // The drive did not take the command: nothing was erased.
    refused,
};

// What the drive offers, as its queries told when it was found.
struct SanitizeOffer {
    SanitizeCommand command = SanitizeCommand::none;
    // methodBit of each method offered; none where `bar` says why.
    uint8_t methods = 0;
    SanitizeBar bar = SanitizeBar::notAsked;
    // An erase at work as the drive was found (one that power-on resumed),
    // or one that failed.
    SanitizeState state = SanitizeState::idle;
};

// How far the drive's erase has come.
struct SanitizeProgress {
    SanitizeState state = SanitizeState::idle;
    // Of a running erase where `known`: done/65536 of it.
    uint16_t done = 0;
    bool known = false;
};
