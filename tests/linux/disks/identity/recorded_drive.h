// Recorded answers of ATA drives to the pass-through queries, and a fake of
// the SG_IO ioctl that gives them: no drive is needed, and every command
// block sent is kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/disks/identity/ata_pass_through.h"

// A page of IDENTIFY DEVICE or DEVICE CONFIGURATION IDENTIFY data, built
// word by word as the drive sends it (each word little-endian).
class AtaPageBuilder {
  public:
    AtaPageBuilder& word(std::size_t index, uint16_t value) {
        page_[2 * index] = static_cast<uint8_t>(value);
        page_[2 * index + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    // A number over `count` words, the lowest word first.
    AtaPageBuilder& number(std::size_t first, std::size_t count, uint64_t value) {
        for (std::size_t i = 0; i < count; ++i) {
            word(first + i, static_cast<uint16_t>(value >> (16 * i)));
        }
        return *this;
    }
    // An ATA string: blank-padded, the first character of each word high.
    AtaPageBuilder& text(std::size_t first, std::size_t words, std::string value) {
        value.resize(2 * words, ' ');
        for (std::size_t i = 0; i < words; ++i) {
            word(first + i, static_cast<uint16_t>(static_cast<uint8_t>(value[2 * i]) << 8 |
                                                  static_cast<uint8_t>(value[2 * i + 1])));
        }
        return *this;
    }
    // Word 255: the signature A5h and the checksum that makes the page add up to 0.
    AtaPageBuilder& checksum() {
        page_[510] = 0xA5;
        uint8_t sum = 0;
        for (std::size_t i = 0; i < 511; ++i) {
            sum = static_cast<uint8_t>(sum + page_[i]);
        }
        page_[511] = static_cast<uint8_t>(-sum);
        return *this;
    }
    AtaPage page() const { return page_; }

  private:
    AtaPage page_{};
};

// The IDENTIFY DEVICE words that matter, as a SATA disk sets them.
struct SataIdentity {
    std::string model;
    std::string serial;
    std::string firmware;
    uint64_t userSectors = 0;
    bool lba48 = true;
    bool hpa = true;  // word 82 bit 10
    bool dco = true;  // word 83 bit 11
};

// The ATA commands the queries send.
inline constexpr uint8_t identifyCommand = 0xEC;
inline constexpr uint8_t nativeMaxCommand = 0xF8;
inline constexpr uint8_t nativeMaxExtCommand = 0x27;
inline constexpr uint8_t overlayCommand = 0xB1;

inline const SataIdentity samsung{"Samsung SSD 860 EVO 500GB", "S3Z2NB0K123456A", "RVT04B6Q",
                                  976773168};

inline SataIdentity with(SataIdentity drive, const std::function<void(SataIdentity&)>& change) {
    change(drive);
    return drive;
}

inline AtaPage identifyPage(const SataIdentity& drive) {
    AtaPageBuilder page;
    page.word(0, 0x0040)  // fixed device
        .text(10, 10, drive.serial)
        .text(23, 4, drive.firmware)
        .text(27, 20, drive.model)
        .word(49, 0x0F00)  // LBA and DMA
        .number(60, 2, std::min<uint64_t>(drive.userSectors, 0x0FFFFFFF))
        .word(82, static_cast<uint16_t>(0x7069 | (drive.hpa ? 0x0400 : 0)))
        .word(83, static_cast<uint16_t>(0x4000 | 0x3000 | (drive.lba48 ? 0x0400 : 0) |
                                        (drive.dco ? 0x0800 : 0)));
    if (drive.lba48) {
        page.number(100, 4, drive.userSectors);
    }
    return page.checksum().page();
}

// DEVICE CONFIGURATION IDENTIFY data, revision 2, allowing `maximumLba`.
inline AtaPage overlayPage(uint64_t maximumLba) {
    return AtaPageBuilder().word(0, 0x0002).number(3, 4, maximumLba).checksum().page();
}

// The status register of a command that ended well (DRDY, DSC), and of one
// the drive aborted (DRDY, DSC, ERR; ABRT in the error register).
inline constexpr uint8_t statusDone = 0x50;
inline constexpr uint8_t statusAborted = 0x51;
inline constexpr uint8_t errorAborted = 0x04;

// Descriptor-format sense data with an ATA Status Return descriptor, as
// libata gives it for a command sent with CK_COND: RECOVERED ERROR, "ATA
// pass through information available".
inline std::vector<uint8_t> descriptorSense(uint64_t lba, uint8_t device, bool extend = true,
                                            uint8_t status = statusDone, uint8_t senseKey = 0x01,
                                            uint8_t error = 0) {
    const auto b = [lba](int shift) { return static_cast<uint8_t>(lba >> shift); };
    return {0x72,
            senseKey,
            0x00,
            0x1D,
            0,
            0,
            0,
            14,
            0x09,
            0x0C,
            static_cast<uint8_t>(extend ? 1 : 0),
            error,
            0,
            0,
            b(24),
            b(0),
            b(32),
            b(8),
            b(40),
            b(16),
            device,
            status};
}

// The same answer in fixed format: LBA bits 23:0 only, and flags for the rest.
inline std::vector<uint8_t> fixedSense(uint64_t lba, uint8_t device, bool extend,
                                       uint8_t status = statusDone) {
    const bool upper = (lba >> 24) != 0;
    const auto flags = static_cast<uint8_t>((extend ? 0x80 : 0) | (extend && upper ? 0x20 : 0));
    return {0x70,
            0,
            0x01,
            0,
            status,
            device,
            0,
            10,
            flags,
            static_cast<uint8_t>(lba),
            static_cast<uint8_t>(lba >> 8),
            static_cast<uint8_t>(lba >> 16),
            0x00,
            0x1D,
            0,
            0,
            0,
            0};
}

// What a command the drive aborted brings back: ABORTED COMMAND, with the
// registers that tell why.
inline std::vector<uint8_t> abortedSense() {
    return descriptorSense(0, 0x40, false, statusAborted, 0x0B, errorAborted);
}

// A SCSI disk's or a bridge's answer to an operation code it does not know:
// ILLEGAL REQUEST, "invalid command operation code", fixed format.
inline std::vector<uint8_t> illegalRequestSense() {
    return {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0};
}

inline constexpr uint8_t scsiCheckCondition = 0x02;

struct RecordedAnswer {
    int error = 0;  // errno of the ioctl; 0: it went through
    uint8_t status = 0;
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    std::vector<uint8_t> sense = {};
    std::optional<AtaPage> page = {};
    int resid = 0;
};

inline RecordedAnswer pageAnswer(const AtaPage& page) {
    return {0, 0, 0, 0, {}, page};
}
inline RecordedAnswer registersAnswer(std::vector<uint8_t> sense) {
    return {0, scsiCheckCondition, 0, 0x08, std::move(sense)};
}
inline RecordedAnswer abortedAnswer() {
    return registersAnswer(abortedSense());
}
inline RecordedAnswer illegalRequestAnswer() {
    return registersAnswer(illegalRequestSense());
}

// The ATA command of a pass-through command block.
inline uint8_t ataCommandOf(const PassThroughCdb& cdb) {
    return cdb[14];
}

// A drive that answers from recordings, by ATA command; a command it has
// no recording for it refuses as a SCSI disk would. Checks that every
// header is one the kernel takes.
class RecordedDrive final : public ScsiGeneric {
  public:
    std::map<uint8_t, RecordedAnswer> answers;
    // Taken when set, before any recording: the way to the drive passes nothing.
    std::optional<RecordedAnswer> everyAnswer;
    std::vector<PassThroughCdb> sent;

    int sgIo(sg_io_hdr_t& header) override {
        EXPECT_EQ(header.interface_id, 'S');
        EXPECT_EQ(header.cmd_len, 16);
        EXPECT_GT(header.timeout, 0u);
        EXPECT_NE(header.sbp, nullptr);
        PassThroughCdb cdb{};
        std::memcpy(cdb.data(), header.cmdp, cdb.size());
        sent.push_back(cdb);
        const auto found = answers.find(ataCommandOf(cdb));
        const RecordedAnswer answer = everyAnswer              ? *everyAnswer
                                      : found != answers.end() ? found->second
                                                               : illegalRequestAnswer();
        if (answer.error != 0) {
            return answer.error;
        }
        if (answer.page) {
            EXPECT_EQ(header.dxfer_direction, SG_DXFER_FROM_DEV);
            EXPECT_EQ(header.dxfer_len, ataPageBytes);
            std::memcpy(header.dxferp, answer.page->data(), ataPageBytes);
        }
        header.status = answer.status;
        header.masked_status = static_cast<unsigned char>(answer.status >> 1);
        header.host_status = answer.hostStatus;
        header.driver_status = answer.driverStatus;
        header.resid = answer.resid;
        const std::size_t senseLength =
            std::min<std::size_t>(answer.sense.size(), header.mx_sb_len);
        std::copy_n(answer.sense.begin(), senseLength, header.sbp);
        header.sb_len_wr = static_cast<unsigned char>(senseLength);
        return 0;
    }

    std::vector<uint8_t> commandsSent() const {
        std::vector<uint8_t> commands;
        for (const PassThroughCdb& cdb : sent) {
            commands.push_back(ataCommandOf(cdb));
        }
        return commands;
    }
};
