/*
 * Asks a SCSI disk whether it has a sanitize method, starts the erase and reads its progress. The
 * question and the start take their service action from the same function, so what was asked about
 * is what gets sent. Progress comes from REQUEST SENSE: the answer is cut to the bytes received,
 * reduced to key and codes from either sense layout, then mapped to a state. Nothing is remembered
 * between calls, and an empty sense reads as success, so progress means something only after a
 * start that was accepted.
 */
#include "platform/linux/disks/identity/scsi_sanitize.h"

#include <algorithm>

#include "platform/linux/disks/identity/scsi_transport.h"

namespace {

constexpr uint8_t maintenanceIn = 0xA3;
constexpr uint8_t reportSupportedOperationCodes = 0x0C;
// Reporting options 010b: the one command of this operation code and
// service action.
constexpr uint8_t oneCommandWithServiceAction = 0x02;
constexpr uint8_t requestSense = 0x03;

// Shares CDB byte 1 with the service action, so a crypto erase sends 0x83. With it the disk
// answers once it has accepted the command, not when the erase ends.
constexpr uint8_t immediate = 0x80;
constexpr uint8_t overwriteAction = 0x01;
constexpr uint8_t blockEraseAction = 0x02;
constexpr uint8_t cryptoEraseAction = 0x03;

// The SUPPORT field of the one-command answer (byte 1, bits 2:0).
constexpr uint8_t supportedAsStandard = 0x3;
constexpr uint8_t supportedVendorWise = 0x5;
constexpr uint8_t notSupported = 0x1;

// Sense keys and additional sense codes.
constexpr uint8_t noSense = 0x0;
constexpr uint8_t notReady = 0x2;
constexpr uint8_t unitAttention = 0x6;
constexpr uint8_t notReadyAsc = 0x04;
constexpr uint8_t sanitizeInProgressAscq = 0x1B;

constexpr uint8_t scsiGood = 0x00;

// What both sense layouts have in common. `progress` means something only while `progressKnown` is
// set.
struct SenseCodes {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    // The progress indication of the sense-key specific bytes.
    bool progressKnown = false;
    uint16_t progress = 0;
};

// Gives nothing for an unknown layout or for data too short to hold the key and both codes.
// `length` is the number of bytes that really arrived, and each read is checked against it.
std::optional<SenseCodes> senseCodesOf(const uint8_t* sense, std::size_t length) {
    if (length < 2) {
        return std::nullopt;
    }
    // Bit 7 is not part of the response code; in the fixed layout it marks the information field
    // as valid. Masked, 0xF0 is recognised as 0x70.
    const uint8_t format = sense[0] & 0x7F;
    SenseCodes codes;
    if (format == 0x70 || format == 0x71) {
        if (length < 14) {
            return std::nullopt;
        }
        codes.key = sense[2] & 0x0F;
        codes.asc = sense[12];
        codes.ascq = sense[13];
        // The progress bytes are optional: a shorter answer, or one with bit 7 of byte 15 clear,
        // still gives its key and codes.
        if (length >= 18 && (sense[15] & 0x80) != 0) {
            codes.progressKnown = true;
            codes.progress = static_cast<uint16_t>(sense[16] << 8 | sense[17]);
        }
        return codes;
    }
    if (format == 0x72 || format == 0x73) {
        if (length < 8) {
            return std::nullopt;
        }
        codes.key = sense[1] & 0x0F;
        codes.asc = sense[2];
        codes.ascq = sense[3];
        // Byte 7 counts the bytes after the eight-byte header. The smaller bound wins, so a disk
        // that claims more than it sent cannot lead the walk past the data.
        const std::size_t end = std::min<std::size_t>(length, 8u + sense[7]);
        // Each descriptor gives its own length in its second byte. The step is at least 2, so a
        // length of zero still moves on and the loop ends.
        for (std::size_t at = 8; at + 2 <= end; at += 2 + sense[at + 1]) {
            // The sense-key specific descriptor.
            if (sense[at] == 0x02 && at + 7 <= end && (sense[at + 4] & 0x80) != 0) {
                codes.progressKnown = true;
                codes.progress = static_cast<uint16_t>(sense[at + 5] << 8 | sense[at + 6]);
            }
        }
        return codes;
    }
    return std::nullopt;
}

}  // namespace

uint8_t sanitizeServiceAction(SanitizeMethod method) {
    switch (method) {
        case SanitizeMethod::overwrite:
            return overwriteAction;
        case SanitizeMethod::cryptoErase:
            return cryptoEraseAction;
        case SanitizeMethod::blockErase:
            break;
    }
    return blockEraseAction;
}

// Three answers: true, false, or nothing when the command failed or the disk did not say. The
// caller has to tell "no" from "not known".
std::optional<bool> scsiSanitizeSupported(ScsiGeneric& port, SanitizeMethod method) {
    std::array<uint8_t, 12> cdb{};
    std::array<uint8_t, 16> data{};
    cdb[0] = maintenanceIn;
    cdb[1] = reportSupportedOperationCodes;
    cdb[2] = oneCommandWithServiceAction;
    cdb[3] = scsiSanitizeOpcode;
    cdb[5] = sanitizeServiceAction(method);
    cdb[9] = static_cast<uint8_t>(data.size());
    const ScsiAnswer answer =
        sendScsi(port, cdb, SG_DXFER_FROM_DEV, data.data(), static_cast<unsigned int>(data.size()));
    if (!answer.sent || answer.status != scsiGood) {
        return std::nullopt;
    }
    // The buffer starts as zeros, so a byte the disk did not fill reads as 0, which matches
    // neither answer and ends as not known.
    const uint8_t support = data[1] & 0x07;
    if (support == supportedAsStandard || support == supportedVendorWise) {
        return true;
    }
    if (support == notSupported) {
        return false;
    }
    return std::nullopt;
}

// True means only that the disk accepted the command; how the erase goes is learned from
// scsiSanitizeProgress.
bool startScsiSanitize(ScsiGeneric& port, SanitizeMethod method) {
    std::array<uint8_t, 10> cdb{};
    cdb[0] = scsiSanitizeOpcode;
    cdb[1] = immediate | sanitizeServiceAction(method);
    // An overwrite's parameter list: one pass (OVERWRITE COUNT 1, not
    // inverted) of a four-byte pattern of zeros.
    std::array<uint8_t, 8> overwrite{0x01, 0, 0, 4, 0, 0, 0, 0};
    // Only an overwrite carries a parameter list. The other methods leave the length in the CDB at
    // zero and transfer nothing, and the two must agree.
    const bool withList = method == SanitizeMethod::overwrite;
    if (withList) {
        cdb[8] = static_cast<uint8_t>(overwrite.size());
    }
    const ScsiAnswer answer = sendScsi(port, cdb, withList ? SG_DXFER_TO_DEV : SG_DXFER_NONE,
                                       withList ? overwrite.data() : nullptr,
                                       withList ? static_cast<unsigned int>(overwrite.size()) : 0);
    return answer.sent && answer.status == scsiGood;
}

SanitizeProgress sanitizeProgressFromSense(const uint8_t* sense, std::size_t length) {
    SanitizeProgress progress;
    const std::optional<SenseCodes> codes = senseCodesOf(sense, length);
    if (!codes) {
        progress.state = SanitizeState::failed;
        return progress;
    }
    // With the erase started earlier, no sense left to report means that it has ended well.
    if (codes->key == noSense) {
        progress.state = SanitizeState::succeeded;
        return progress;
    }
    if (codes->key == notReady && codes->asc == notReadyAsc &&
        codes->ascq == sanitizeInProgressAscq) {
        progress.state = SanitizeState::running;
        progress.known = codes->progressKnown;
        progress.done = codes->progress;
        return progress;
    }
    // A unit attention is no news of the erase: ask again.
    if (codes->key == unitAttention) {
        // `known` stays false, so this round gives no figure for the progress.
        progress.state = SanitizeState::running;
        return progress;
    }
    // Any other sense tells that the erase went wrong: "sanitize command
    // failed" (31h/03h), or worse.
    progress.state = SanitizeState::failed;
    return progress;
}

SanitizeProgress scsiSanitizeProgress(ScsiGeneric& port) {
    std::array<uint8_t, 6> cdb{};
    std::array<uint8_t, 252> data{};
    cdb[0] = requestSense;
    cdb[4] = static_cast<uint8_t>(data.size());
    const ScsiAnswer answer =
        sendScsi(port, cdb, SG_DXFER_FROM_DEV, data.data(), static_cast<unsigned int>(data.size()));
    // A query that fails is itself reported as a failed erase, with no progress known.
    if (!answer.sent || answer.status != scsiGood) {
        return {SanitizeState::failed, 0, false};
    }
    // `resid` is the part of the buffer left unfilled: 252 - 234 leaves 18 bytes, just enough for
    // progress in the fixed layout. The sum is done in int and clamped, since an oversized residue
    // would wrap around as an unsigned value; a length of 0 then ends as failed.
    const auto length = static_cast<std::size_t>(
        std::max(0, static_cast<int>(data.size()) - std::max(0, answer.resid)));
    return sanitizeProgressFromSense(data.data(), length);
}
