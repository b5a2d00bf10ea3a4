// The health of drives on recorded answers: SMART pages built as ATA drives
// send them, an NVMe log page as NVMe drives do.
#include "platform/linux/disks/identity/drive_health.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "recorded_drive.h"

namespace {

// A SMART READ DATA or READ THRESHOLDS page: entries of id and bytes 1 to
// 11, and the checksum.
struct SmartEntry {
    uint8_t id;
    uint8_t value;  // the normalised value, or the threshold
    uint64_t raw;   // 48 bits
};

// Entries are laid out in the given order from byte 2 on, and the bytes not written stay zero.
// Nothing checks the count: 42 entries end at byte 505, and one more would run over the checksum
// byte and past the page.
AtaPage smartPage(const std::vector<SmartEntry>& entries, bool thresholds) {
    AtaPage page{};
    page[0] = 0x10;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        uint8_t* entry = page.data() + 2 + 12 * i;
        entry[0] = entries[i].id;
        // A thresholds entry holds its threshold at byte 1, where a data entry holds flags. The
        // entry's other bytes stay zero, and its raw field is ignored.
        if (thresholds) {
            entry[1] = entries[i].value;
            continue;
        }
        entry[1] = 0x33;
        entry[3] = entries[i].value;
        entry[4] = entries[i].value;
        // The raw value goes in with its lowest byte first: 1234 is 0x04D2, so entry[5] becomes
        // 0xD2 and entry[6] 0x04. Bits above the 48th are dropped.
        for (int b = 0; b < 6; ++b) {
            entry[5 + b] = static_cast<uint8_t>(entries[i].raw >> (8 * b));
        }
    }
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) {
        sum = static_cast<uint8_t>(sum + page[i]);
    }
    // The last byte brings the sum of all 512 bytes to 0 modulo 256. It must be set after every
    // entry is in place, since a later change to one byte breaks the sum.
    page[511] = static_cast<uint8_t>(-sum);
    return page;
}

// A drive that answers the SMART commands by their feature.
class SmartDrive final : public ScsiGeneric {
  public:
    // Keyed by the feature byte of the command. A feature without an entry is answered as aborted,
    // so an empty map models a drive that refuses SMART altogether.
    std::map<uint8_t, RecordedAnswer> answers;
    std::vector<PassThroughCdb> sent;

    int sgIo(sg_io_hdr_t& header) override {
        PassThroughCdb cdb{};
        std::memcpy(cdb.data(), header.cmdp, cdb.size());
        sent.push_back(cdb);
        const auto found = answers.find(cdb[4]);
        const RecordedAnswer answer = found != answers.end() ? found->second : abortedAnswer();
        // The copy takes a whole page without looking at dxfer_len, so a command whose answer has
        // a page must bring a buffer of at least that size.
        if (answer.page) {
            std::memcpy(header.dxferp, answer.page->data(), ataPageBytes);
        }
        header.status = answer.status;
        header.driver_status = answer.driverStatus;
        const std::size_t length = std::min<std::size_t>(answer.sense.size(), header.mx_sb_len);
        std::copy_n(answer.sense.begin(), length, header.sbp);
        header.sb_len_wr = static_cast<unsigned char>(length);
        // The ioctl itself succeeds even for an aborted command; the refusal is told in the status
        // and the sense data.
        return 0;
    }
};

constexpr uint8_t readData = 0xD0;
constexpr uint8_t readThresholds = 0xD1;
constexpr uint8_t returnStatus = 0xDA;

TEST(AtaHealth, TellsTheAttributesThatMatterAndThoseAtTheirThreshold) {
    SmartDrive drive;
    // Attribute 5 has value 3 against a threshold of 10, so it is failing; attribute 1 stands at
    // 100 against 6, and the thresholds of 0 make nothing fail. Two raw values carry more than the
    // figure wanted: the hours must come out as 0x1F40 (8000) despite the 0xAB in a higher byte,
    // the temperature as 0x24 (36) from the lowest byte alone.
    drive.answers[readData] = pageAnswer(smartPage({{1, 100, 0},
                                                    {5, 3, 1234},
                                                    {9, 95, 0x00AB00001F40},
                                                    {194, 64, 0x0000002E0F24},
                                                    {197, 100, 8},
                                                    {198, 100, 2}},
                                                   false));
    drive.answers[readThresholds] =
        pageAnswer(smartPage({{1, 6, 0}, {5, 10, 0}, {9, 0, 0}, {197, 0, 0}}, true));
    // LBA mid and high F4h 2Ch: a threshold is exceeded.
    drive.answers[returnStatus] = registersAnswer(descriptorSense(0x2CF400, 0));
    const DriveHealth health = askAtaHealth(drive);
    EXPECT_EQ(health.source, "ata-smart");
    EXPECT_EQ(health.reallocatedSectors, 1234);
    EXPECT_EQ(health.powerOnHours, 0x1F40);
    EXPECT_EQ(health.temperatureCelsius, 0x24);
    EXPECT_EQ(health.pendingSectors, 8);
    EXPECT_EQ(health.uncorrectableSectors, 2);
    EXPECT_EQ(health.passed, false);
    EXPECT_EQ(health.failingAttributes, std::vector<int>{5});
    EXPECT_FALSE(health.mediaErrors);

    ASSERT_EQ(drive.sent.size(), 3u);
    // ATA wants 4Fh and C2h in LBA mid and high with every SMART command, or the drive aborts it.
    for (const PassThroughCdb& cdb : drive.sent) {
        EXPECT_EQ(cdb[14], 0xB0);
        EXPECT_EQ(cdb[10], 0x4F);
        EXPECT_EQ(cdb[12], 0xC2);
    }
    EXPECT_EQ(drive.sent[0][4], readData);
    EXPECT_EQ(drive.sent[1][4], readThresholds);
    EXPECT_EQ(drive.sent[2][4], returnStatus);
    // Pages are read as PIO data-in, the verdict comes back in the registers.
    EXPECT_EQ(drive.sent[0][1], 0x08);
    // This bit, CK_COND, asks for the registers in the sense data even when the command succeeds;
    // without it a verdict of good health would bring nothing to read.
    EXPECT_EQ(drive.sent[2][2], 0x20);
}

TEST(AtaHealth, TellsNothingWithoutIntactSmartData) {
    SmartDrive refusing;
    // The first refusal ends the questioning: neither thresholds nor status are asked for after
    // it.
    EXPECT_EQ(askAtaHealth(refusing).source, "");
    EXPECT_EQ(refusing.sent.size(), 1u);

    SmartDrive broken;
    AtaPage page = smartPage({{9, 100, 10}}, false);
    // Byte 7 is the lowest raw byte of the first entry (2 + 5). Turning its 10 into 11 leaves the
    // page's sum at 1, so the data must be dropped although the drive reported no error.
    page[7] ^= 1;
    broken.answers[readData] = pageAnswer(page);
    EXPECT_EQ(askAtaHealth(broken).source, "");

    // Without thresholds the attributes still count, and none is failing.
    SmartDrive noThresholds;
    // A value of 1 would be low against nearly any threshold, but there is none to compare it
    // with. Attribute 190 supplies the temperature here because 194 is absent.
    noThresholds.answers[readData] = pageAnswer(smartPage({{5, 1, 7}, {190, 100, 30}}, false));
    const DriveHealth health = askAtaHealth(noThresholds);
    EXPECT_EQ(health.reallocatedSectors, 7);
    EXPECT_EQ(health.temperatureCelsius, 30);
    EXPECT_TRUE(health.failingAttributes.empty());
    EXPECT_FALSE(health.passed);
}

class RecordedNvme final : public NvmeAdmin {
  public:
    int answer = 0;
    NvmeLogPage page{};
    std::vector<uint8_t> asked;

    int adminCommand(nvme_admin_cmd& command) override {
        // The command must ask for the whole controller (namespace FFFFFFFFh). Its upper half of
        // cdw10 counts dwords less one, so a 512-byte page is asked for with 127.
        if (command.opcode != nvme_opcode::getLogPage || command.nsid != 0xFFFFFFFF ||
            command.data_len != page.size() || (command.cdw10 >> 16) != page.size() / 4 - 1) {
            return nvme_status::invalidField;
        }
        asked.push_back(static_cast<uint8_t>(command.cdw10));
        std::copy(page.begin(), page.end(), reinterpret_cast<uint8_t*>(command.addr));
        // The page is filled in before this status is returned, so with a failing answer the
        // caller holds plausible data that it must discard.
        return answer;
    }
    int namespaceId() override { return 1; }
};

TEST(NvmeHealth, DecodesTheSmartHealthLogPage) {
    RecordedNvme drive;
    drive.page[0] = 0x04;  // reliability degraded
    // Temperature is little-endian across bytes 1 and 2: 0x013C is 316, told as 43 degrees
    // Celsius.
    drive.page[1] = 0x3C;  // 316 K
    drive.page[2] = 0x01;
    drive.page[3] = 97;      // available spare
    drive.page[5] = 12;      // percentage used
    drive.page[128] = 0x10;  // power-on hours, 128 bits
    drive.page[129] = 0x27;
    drive.page[160] = 3;     // media errors
    drive.page[175] = 0x80;  // beyond 64 bits: not its low part
    const DriveHealth health = askNvmeHealth(drive);
    EXPECT_EQ(drive.asked, std::vector<uint8_t>{0x02});
    EXPECT_EQ(health.source, "nvme-smart-log");
    EXPECT_EQ(health.criticalWarning, 4);
    EXPECT_EQ(health.temperatureCelsius, 316 - 273);
    EXPECT_EQ(health.availableSpare, 97);
    EXPECT_EQ(health.percentageUsed, 12);
    EXPECT_EQ(health.powerOnHours, 0x2710);
    EXPECT_EQ(health.mediaErrors, 3);
    EXPECT_FALSE(health.reallocatedSectors);

    drive.answer = -1;
    EXPECT_EQ(askNvmeHealth(drive).source, "");
}

}  // namespace
