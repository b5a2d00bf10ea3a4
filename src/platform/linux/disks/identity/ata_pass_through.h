// ATA commands to a drive behind the kernel's SCSI layer (SATA disks through
// libata, disks behind SAT-capable USB bridges): ATA PASS-THROUGH (16)
// through the SG_IO ioctl.
//
// Only these commands are known here, so only they can be sent: the queries
// IDENTIFY DEVICE, READ NATIVE MAX ADDRESS and its 48-bit form, DEVICE
// CONFIGURATION IDENTIFY, SANITIZE STATUS EXT, and SMART READ DATA, READ
// THRESHOLDS and RETURN STATUS, none of which changes anything on the
// drive, and the three commands of the Sanitize Device feature set that
// erase it: BLOCK ERASE EXT, CRYPTO SCRAMBLE EXT and OVERWRITE EXT. No
// command that sets a password, a maximum address or anything else of the
// drive can be made here.
#pragma once

#include <scsi/sg.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The one ioctl the queries need, so that tests can answer in a drive's stead.
class ScsiGeneric {
  public:
    virtual ~ScsiGeneric() = default;
    // ioctl(SG_IO) with `header`: 0, or the errno of its failure.
    virtual int sgIo(sg_io_hdr_t& header) = 0;
};

// SG_IO on an open block device.
class DeviceScsiGeneric final : public ScsiGeneric {
  public:
    explicit DeviceScsiGeneric(int fd) : fd_(fd) {}
    int sgIo(sg_io_hdr_t& header) override;

  private:
    int fd_;
};

enum class AtaQuery {
    identifyDevice,               // ECh: a page of identify data
    readNativeMaxAddress,         // F8h: the answer in the registers, 28 bits
    readNativeMaxAddressExt,      // 27h: the answer in the registers, 48 bits
    deviceConfigurationIdentify,  // B1h, feature C2h: a page of overlay data
    smartReadData,                // B0h, feature D0h: a page of attributes
    smartReadThresholds,          // B0h, feature D1h: a page of their thresholds
    smartReturnStatus,            // B0h, feature DAh: the verdict in the registers
};

// The data of the queries that read a page: one 512-byte sector.
inline constexpr std::size_t ataPageBytes = 512;
using AtaPage = std::array<uint8_t, ataPageBytes>;

inline constexpr std::size_t passThroughCdbBytes = 16;
using PassThroughCdb = std::array<uint8_t, passThroughCdbBytes>;

// The ATA PASS-THROUGH (16) command block of the query. A page query is PIO
// data-in of one sector, its length in the sector count; a register query
// is non-data and asks for the registers back (CK_COND).
PassThroughCdb passThroughCdb(AtaQuery query);
bool queryReadsPage(AtaQuery query);

// The ATA registers at the end of a command, as the sense data returns them.
struct AtaRegisters {
    uint8_t error = 0;
    uint8_t status = 0;
    uint8_t device = 0;
    // Count bits 7:0, and 15:8 where `upperCountKnown`.
    uint16_t count = 0;
    bool upperCountKnown = false;
    // LBA bits 23:0, and 47:24 where `upperLbaKnown`.
    uint64_t lba = 0;
    bool upperLbaKnown = false;
};

// The registers in sense data: descriptor format with its ATA Status Return
// descriptor (all 48 LBA bits, where the answer is extended), or fixed
// format with the pass-through information (bits 23:0 only; 47:24 are known
// only when the answer flags them all zero). Nothing when the sense data
// holds no such return.
std::optional<AtaRegisters> ataRegistersFromSense(const uint8_t* sense, std::size_t length);

// What one query brought.
struct AtaAnswer {
    // The drive carried it out without error; a page query's page came whole.
    bool completed = false;
    std::optional<AtaRegisters> registers;
};

// The commands of the Sanitize Device feature set that the program sends
// (B4h, told apart by the feature field). Each is non-data, 48-bit, and
// asks for the registers back: SANITIZE STATUS EXT answers in them, and
// the others tell there why they were refused.
enum class AtaSanitize {
    status,          // 0000h: SANITIZE STATUS EXT
    blockErase,      // 0012h: BLOCK ERASE EXT
    cryptoScramble,  // 0011h: CRYPTO SCRAMBLE EXT
    overwrite,       // 0014h: OVERWRITE EXT, one pass of zeros
};

// The command block. The erasing commands carry their signature in the LBA
// field and a FAILURE MODE of 0: a sanitize that fails leaves the drive
// refusing reads and writes until another one succeeds, rather than
// letting it go back to service with its data in doubt.
PassThroughCdb sanitizeCdb(AtaSanitize command);

// Sends the query; a page query reads into `page`, which must then be given.
// A refusal anywhere on the way (an ioctl the device has not, a command the
// bridge or the disk rejects, an error the drive reports, a timeout) comes
// back as not completed.
AtaAnswer sendAtaQuery(ScsiGeneric& port, AtaQuery query, AtaPage* page);

// Sends the sanitize command, refused as a query is.
AtaAnswer sendAtaSanitize(ScsiGeneric& port, AtaSanitize command);
