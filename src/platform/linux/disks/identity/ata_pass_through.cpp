/*
 * Builds 16-byte ATA PASS-THROUGH command blocks, sends them through the SCSI layer and turns the
 * status and sense data that come back into an AtaAnswer. A query or a sanitize command first goes
 * through its block builder, then through sendPassThrough, which decodes the returned registers
 * and decides whether the command completed. The builders and the sense decoder work on their
 * arguments alone, and nothing is kept between calls. Callers choose from two enumerations and
 * never hand over a command block of their own.
 */
#include "platform/linux/disks/identity/ata_pass_through.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/linux/disks/identity/scsi_transport.h"

namespace {

constexpr uint8_t ataPassThrough16 = 0x85;

// CDB byte 1: the protocol in bits 4:1, EXTEND in bit 0.
constexpr uint8_t protocolNonData = 3;
constexpr uint8_t protocolPioDataIn = 4;
constexpr uint8_t extend = 0x01;
// CDB byte 2.
constexpr uint8_t checkCondition = 0x20;  // CK_COND: the registers come back
constexpr uint8_t fromDevice = 0x08;      // T_DIR
constexpr uint8_t lengthInBlocks = 0x04;  // BYTE_BLOCK
constexpr uint8_t lengthInCount = 0x02;   // T_LENGTH: the sector count field

namespace cdb_byte {
constexpr std::size_t protocol = 1;
constexpr std::size_t flags = 2;
constexpr std::size_t feature = 4;
constexpr std::size_t count = 6;
// LBA bits 31:24, 7:0, 39:32, 15:8, 47:40 and 23:16, in this order.
constexpr std::size_t lba = 7;
// The LBA fields of one byte, in the 28-bit commands' names.
constexpr std::size_t lbaMid = 10;
constexpr std::size_t lbaHigh = 12;
constexpr std::size_t device = 13;
constexpr std::size_t command = 14;
}  // namespace cdb_byte

// The device register's LBA bit, which the native-max commands want set.
constexpr uint8_t deviceLba = 0x40;

namespace ata_command {
constexpr uint8_t identifyDevice = 0xEC;
constexpr uint8_t readNativeMaxAddress = 0xF8;
constexpr uint8_t readNativeMaxAddressExt = 0x27;
constexpr uint8_t deviceConfiguration = 0xB1;
constexpr uint8_t dcoIdentifyFeature = 0xC2;
constexpr uint8_t smart = 0xB0;
constexpr uint8_t smartReadDataFeature = 0xD0;
constexpr uint8_t smartReadThresholdsFeature = 0xD1;
constexpr uint8_t smartReturnStatusFeature = 0xDA;
// LBA mid and high of every SMART command: its key.
constexpr uint8_t smartLbaMid = 0x4F;
constexpr uint8_t smartLbaHigh = 0xC2;
constexpr uint8_t sanitizeDevice = 0xB4;
}  // namespace ata_command

// The sanitize commands' feature field and the signature each carries in
// its LBA field.
namespace sanitize_feature {
constexpr uint8_t status = 0x00;
constexpr uint8_t cryptoScramble = 0x11;
constexpr uint8_t blockErase = 0x12;
constexpr uint8_t overwrite = 0x14;
}  // namespace sanitize_feature
constexpr uint64_t cryptoScrambleSignature = 0x43727970;  // "Cryp"
constexpr uint64_t blockEraseSignature = 0x426B4572;      // "BkEr"
// In LBA bits 47:32; bits 31:0 hold the pattern, here 0.
constexpr uint64_t overwriteSignature = uint64_t{0x4F57} << 32;  // "OW"
// OVERWRITE EXT's count field: one pass, not inverted, FAILURE MODE 0.
constexpr uint8_t overwritePasses = 1;

// ATA status register bits that say the command did not complete.
constexpr uint8_t statusBusy = 0x80;
constexpr uint8_t statusDeviceFault = 0x20;
constexpr uint8_t statusError = 0x01;

// SCSI status bytes and sense keys.
constexpr uint8_t scsiGood = 0x00;
constexpr uint8_t scsiCheckCondition = 0x02;
constexpr uint8_t senseNoSense = 0x0;
constexpr uint8_t senseRecoveredError = 0x1;

// Sense data formats.
constexpr uint8_t fixedCurrent = 0x70;
constexpr uint8_t fixedDeferred = 0x71;
constexpr uint8_t descriptorCurrent = 0x72;
constexpr uint8_t descriptorDeferred = 0x73;
constexpr std::size_t descriptorHeaderBytes = 8;
constexpr uint8_t ataStatusReturn = 0x09;
// Counts the type and length bytes too, so a full descriptor states a length of at least 12.
constexpr std::size_t ataStatusReturnBytes = 14;
// Fixed format: "ATA PASS-THROUGH INFORMATION AVAILABLE".
constexpr uint8_t passThroughInformationAsc = 0x00;
constexpr uint8_t passThroughInformationAscq = 0x1D;
constexpr std::size_t fixedPassThroughBytes = 14;
// Flags in byte 8 of the fixed format, for what its one-byte count and three-byte LBA cannot hold.
constexpr uint8_t fixedExtend = 0x80;
constexpr uint8_t fixedUpperCountNonZero = 0x40;
constexpr uint8_t fixedUpperLbaNonZero = 0x20;

// The key is in byte 1 of the descriptor format and in byte 2 of the fixed format, so the format
// is settled first. Data too short to hold that byte, or of another format, gives nothing.
std::optional<uint8_t> senseKeyOf(const uint8_t* sense, std::size_t length) {
    if (length == 0) {
        return std::nullopt;
    }
    // Bit 7 is not part of the response code; in the fixed format it is the VALID flag, so F0h has
    // to be read as 70h.
    const uint8_t format = sense[0] & 0x7F;
    if ((format == descriptorCurrent || format == descriptorDeferred) && length > 1) {
        return sense[1] & 0x0F;
    }
    if ((format == fixedCurrent || format == fixedDeferred) && length > 2) {
        return sense[2] & 0x0F;
    }
    return std::nullopt;
}

// One of the three bits is enough: 50h passes, 51h fails by its error bit.
bool failedStatus(uint8_t status) {
    return (status & (statusBusy | statusDeviceFault | statusError)) != 0;
}

}  // namespace

// errno is read only after a failure, since a successful call does not reset it. A result of 0
// means that the ioctl went through; whether the drive carried the command out is told by the
// status and sense data in the header.
int DeviceScsiGeneric::sgIo(sg_io_hdr_t& header) {
    return ioctl(fd_, SG_IO, &header) == 0 ? 0 : errno;
}

// passThroughCdb takes the protocol and flags from this answer, and sendAtaQuery the need for a
// page, so a new query that reads data must be added here as well as to the switch.
bool queryReadsPage(AtaQuery query) {
    return query == AtaQuery::identifyDevice || query == AtaQuery::deviceConfigurationIdentify ||
           query == AtaQuery::smartReadData || query == AtaQuery::smartReadThresholds;
}

PassThroughCdb passThroughCdb(AtaQuery query) {
    PassThroughCdb cdb{};
    cdb[0] = ataPassThrough16;
    if (queryReadsPage(query)) {
        // The protocol field starts at bit 1: 4 << 1 gives 08h here, and 3 << 1 gives 06h for the
        // non-data case.
        cdb[cdb_byte::protocol] = protocolPioDataIn << 1;
        // These add up to 0Eh: data from the device, its length counted in blocks and held in the
        // sector count, which is set to one block next. CK_COND stays clear because the answer is
        // the page, not the registers.
        cdb[cdb_byte::flags] = fromDevice | lengthInBlocks | lengthInCount;
        cdb[cdb_byte::count] = 1;
    } else {
        cdb[cdb_byte::protocol] = protocolNonData << 1;
        // The registers are the whole answer of these queries, and they are returned in sense
        // data, which a successful command does not bring unless CK_COND asks for it.
        cdb[cdb_byte::flags] = checkCondition;
        cdb[cdb_byte::device] = deviceLba;
    }
    switch (query) {
        case AtaQuery::identifyDevice:
            cdb[cdb_byte::command] = ata_command::identifyDevice;
            break;
        case AtaQuery::readNativeMaxAddress:
            cdb[cdb_byte::command] = ata_command::readNativeMaxAddress;
            break;
        case AtaQuery::readNativeMaxAddressExt:
            // Added with |= to keep the protocol set above: 06h becomes 07h.
            cdb[cdb_byte::protocol] |= extend;
            cdb[cdb_byte::command] = ata_command::readNativeMaxAddressExt;
            break;
        case AtaQuery::deviceConfigurationIdentify:
            cdb[cdb_byte::feature] = ata_command::dcoIdentifyFeature;
            cdb[cdb_byte::command] = ata_command::deviceConfiguration;
            break;
        case AtaQuery::smartReadData:
        case AtaQuery::smartReadThresholds:
        case AtaQuery::smartReturnStatus:
            // The three SMART queries share one command code and are told apart by the feature
            // alone.
            cdb[cdb_byte::feature] =
                query == AtaQuery::smartReadData         ? ata_command::smartReadDataFeature
                : query == AtaQuery::smartReadThresholds ? ata_command::smartReadThresholdsFeature
                                                         : ata_command::smartReturnStatusFeature;
            cdb[cdb_byte::lbaMid] = ata_command::smartLbaMid;
            cdb[cdb_byte::lbaHigh] = ata_command::smartLbaHigh;
            // Takes back the LBA bit that the register branch set for SMART RETURN STATUS; for the
            // two page queries the byte is 0 already.
            cdb[cdb_byte::device] = 0;
            cdb[cdb_byte::command] = ata_command::smart;
            break;
    }
    return cdb;
}

// In the descriptor format the registers are one descriptor among possibly several and must be
// searched for; in the fixed format they lie at set offsets. Callers must look at the two known
// flags before relying on the upper half of the count or the LBA.
std::optional<AtaRegisters> ataRegistersFromSense(const uint8_t* sense, std::size_t length) {
    if (length == 0) {
        return std::nullopt;
    }
    const uint8_t format = sense[0] & 0x7F;
    AtaRegisters registers;
    if (format == descriptorCurrent || format == descriptorDeferred) {
        if (length < descriptorHeaderBytes) {
            return std::nullopt;
        }
        // Byte 7 gives the length of what follows the header, and the walk stops at that or at the
        // bytes really held, whichever is less. With 32 bytes held and a length of 14, it ends at
        // 22.
        const std::size_t end = std::min(length, descriptorHeaderBytes + sense[7]);
        // A descriptor's length byte does not count the first two bytes, hence the 2 in the step,
        // which also keeps a zero length from looping forever. The condition makes sure that both
        // bytes can be read before the step uses the second.
        for (std::size_t at = descriptorHeaderBytes; at + 2 <= end; at += 2 + sense[at + 1]) {
            const uint8_t* d = sense + at;
            // The type must match, all 14 bytes must lie inside the data, and the stated length
            // must cover them; otherwise the search goes on with the next descriptor.
            if (d[0] != ataStatusReturn || at + ataStatusReturnBytes > end ||
                d[1] + 2u < ataStatusReturnBytes) {
                continue;
            }
            // EXTEND in the answer says whether the upper registers were filled in, so it governs
            // the count and the LBA alike.
            registers.upperLbaKnown = (d[2] & extend) != 0;
            registers.upperCountKnown = registers.upperLbaKnown;
            registers.error = d[3];
            registers.count =
                registers.upperCountKnown ? static_cast<uint16_t>(d[4] << 8 | d[5]) : d[5];
            // Low and high LBA bytes alternate in the descriptor: the low ones are at 7, 9 and 11,
            // the high ones at 6, 8 and 10. With 00h, F4h and 2Ch in the low ones the LBA is
            // 2CF400h.
            registers.lba = uint64_t{d[7]} | uint64_t{d[9]} << 8 | uint64_t{d[11]} << 16;
            if (registers.upperLbaKnown) {
                registers.lba |=
                    uint64_t{d[6]} << 24 | uint64_t{d[8]} << 32 | uint64_t{d[10]} << 40;
            }
            registers.device = d[12];
            registers.status = d[13];
            return registers;
        }
        return std::nullopt;
    }
    // Bytes 12 and 13 are the additional sense code and its qualifier. Without the pair 00h 1Dh
    // the bytes before them have their usual SCSI meaning and must not be read as registers.
    if ((format == fixedCurrent || format == fixedDeferred) && length >= fixedPassThroughBytes &&
        sense[12] == passThroughInformationAsc && sense[13] == passThroughInformationAscq) {
        registers.error = sense[3];
        registers.status = sense[4];
        registers.device = sense[5];
        registers.count = sense[6];
        registers.lba = uint64_t{sense[9]} | uint64_t{sense[10]} << 8 | uint64_t{sense[11]} << 16;
        // Bits 47:24 do not fit this format; it says only whether they are all zero.
        registers.upperLbaKnown =
            (sense[8] & fixedExtend) != 0 && (sense[8] & fixedUpperLbaNonZero) == 0;
        // The two flags are judged apart: 80h in byte 8 makes both upper halves known to be zero,
        // while A0h leaves the LBA's unknown and the count's known.
        registers.upperCountKnown =
            (sense[8] & fixedExtend) != 0 && (sense[8] & fixedUpperCountNonZero) == 0;
        return registers;
    }
    return std::nullopt;
}

namespace {

// Sends `cdb`, reading a page into `page` where it is given.
AtaAnswer sendPassThrough(ScsiGeneric& port, const PassThroughCdb& cdb, AtaPage* page) {
    // Cleared first, so that a failed or short transfer leaves nothing of the page's earlier
    // contents to be taken for data.
    if (page != nullptr) {
        page->fill(0);
    }
    const ScsiAnswer scsi = page != nullptr ? sendScsi(port, cdb, SG_DXFER_FROM_DEV, page->data(),
                                                       static_cast<unsigned int>(page->size()))
                                            : sendScsi(port, cdb, SG_DXFER_NONE, nullptr, 0);
    if (!scsi.sent) {
        return {};
    }
    const uint8_t* sense = scsi.sense.data();
    const std::size_t senseLength = scsi.senseLength;
    AtaAnswer answer;
    // Decoded whether or not the command succeeded, since a refused sanitize command gives its
    // reason in the registers.
    answer.registers = ataRegistersFromSense(sense, senseLength);
    bool completed = false;
    if (scsi.status == scsiGood) {
        completed = true;
    } else if (scsi.status == scsiCheckCondition) {
        // CHECK CONDITION is not a failure in itself: a command sent with CK_COND ends with it
        // even on success, to carry the registers. Only the key tells the two apart, and an
        // unreadable key counts as failure.
        const std::optional<uint8_t> key = senseKeyOf(sense, senseLength);
        completed = key && (*key == senseNoSense || *key == senseRecoveredError);
    }
    // The drive's own status has the last word: a recovered error that comes with status 51h is
    // still not completed.
    if (answer.registers && failedStatus(answer.registers->status)) {
        completed = false;
    }
    // The residue is the number of bytes asked for but not transferred, so a page with any residue
    // is incomplete.
    if (page != nullptr && scsi.resid != 0) {
        completed = false;
    }
    answer.completed = completed;
    return answer;
}

}  // namespace

// A page query without a page is turned down before anything is sent. A page given with a register
// query is dropped here and stays as it was.
AtaAnswer sendAtaQuery(ScsiGeneric& port, AtaQuery query, AtaPage* page) {
    const bool readsPage = queryReadsPage(query);
    if (readsPage && page == nullptr) {
        return {};
    }
    return sendPassThrough(port, passThroughCdb(query), readsPage ? page : nullptr);
}

PassThroughCdb sanitizeCdb(AtaSanitize command) {
    PassThroughCdb cdb{};
    cdb[0] = ataPassThrough16;
    // 3 << 1 | 1 gives 07h. EXTEND is needed because the overwrite signature reaches up to LBA bit
    // 47.
    cdb[cdb_byte::protocol] = protocolNonData << 1 | extend;
    cdb[cdb_byte::flags] = checkCondition;
    cdb[cdb_byte::command] = ata_command::sanitizeDevice;
    uint64_t lba = 0;
    switch (command) {
        case AtaSanitize::status:
            cdb[cdb_byte::feature] = sanitize_feature::status;
            break;
        case AtaSanitize::blockErase:
            cdb[cdb_byte::feature] = sanitize_feature::blockErase;
            lba = blockEraseSignature;
            break;
        case AtaSanitize::cryptoScramble:
            cdb[cdb_byte::feature] = sanitize_feature::cryptoScramble;
            lba = cryptoScrambleSignature;
            break;
        case AtaSanitize::overwrite:
            cdb[cdb_byte::feature] = sanitize_feature::overwrite;
            cdb[cdb_byte::count] = overwritePasses;
            lba = overwriteSignature;
            break;
    }
    // Shifts for bytes 7 to 12 of the block, where high and low register bytes alternate. The
    // block erase signature 426B4572h is laid out as 42h 72h 00h 45h 00h 6Bh.
    constexpr int lbaShifts[] = {24, 0, 32, 8, 40, 16};
    for (std::size_t i = 0; i < std::size(lbaShifts); ++i) {
        cdb[cdb_byte::lba + i] = static_cast<uint8_t>(lba >> lbaShifts[i]);
    }
    return cdb;
}

// For an erasing command, completed means that the drive accepted it, not that the erase is over;
// AtaSanitize::status asks for that.
AtaAnswer sendAtaSanitize(ScsiGeneric& port, AtaSanitize command) {
    return sendPassThrough(port, sanitizeCdb(command), nullptr);
}
