/*
 * Checks the texts made from a disk record, without a scan or a screen. Each record is filled by
 * hand with the fields its text depends on, and the result is compared by its bytes and length.
 */
#include "operator/disk_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const auto& t) {
    return std::string(t.bytes, t.length);
}

TEST(DiskTexts, NameTheDriveItsAddressingAndItsGeometry) {
    struct Case {
        const char* what;
        bool hasExtensions;
        uint8_t version;
        bool countBeyondReach;
        int16_t cylinders, heads, sectorsPerTrack;
        const char* modeText;
        const char* chsText;
    };
    // A count out of reach takes precedence: TOOBIG replaces the LBA text although the extensions
    // are there. Otherwise the version byte is shown as two hex digits, so 0x21 gives LBA21h. A
    // geometry of -1 stands for unknown and is shown as question marks.
    const Case cases[] = {
        {"extended", true, 0x30, false, 992, 16, 63, "LBA30h", "992/16/63"},
        {"extensions of another version", true, 0x21, false, 992, 16, 63, "LBA21h", "992/16/63"},
        {"no extensions", false, 0, false, 992, 16, 63, "OLDCHS", "992/16/63"},
        {"a count out of reach", true, 0x30, true, 1024, 255, 63, "TOOBIG", "1024/255/63"},
        {"function 08h failed", true, 0x30, false, -1, -1, -1, "LBA30h", "?/?/?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record per case, so no field carries over from the case before.
        DiskRecord disk;
        disk.hasExtensions = c.hasExtensions;
        disk.extensionsVersion = c.version;
        disk.countBeyondReach = c.countBeyondReach;
        disk.cylinders = c.cylinders;
        disk.heads = c.heads;
        disk.sectorsPerTrack = c.sectorsPerTrack;
        EXPECT_EQ(text(modeText(disk)), c.modeText);
        EXPECT_EQ(text(chsText(disk)), c.chsText);
    }
    DiskRecord disk;
    disk.driveNumber = 0x83;
    // The number comes from the record and the letter from the index passed in: C plus 3 is F.
    EXPECT_EQ(text(driveName(disk, 3)), "83h (F:\\)");
}

TEST(DiskTexts, ShowTheDrivesIdentityOrWhyThereIsNone) {
    DiskRecord disk;
    // The padding belongs to the text and has to come back unchanged, spaces in front of the
    // serial number included.
    disk.modelText = "MUSTERPLATTE 80                         ";
    disk.serialText = "        SN0000012345";
    disk.firmwareText = "1.00    ";
    EXPECT_EQ(text(shownModel(disk)), "MUSTERPLATTE 80                         ");
    EXPECT_EQ(text(shownSerial(disk)), "        SN0000012345");
    EXPECT_EQ(text(shownFirmware(disk)), "1.00    ");

    DiskRecord unknown;
    // The flag alone switches to the substitutes; the identity texts of this record are not set.
    unknown.identifyFailed = true;
    unknown.identifyFailureAx = 0x0186;
    EXPECT_EQ(text(shownModel(unknown)), " <unbekannt; IBM-PC noetig! Code=0186h> ");
    EXPECT_EQ(text(shownSerial(unknown)), " <unbekannt>        ");
    EXPECT_EQ(text(shownFirmware(unknown)), "<unbek.>");
    // The same widths as a real model and serial number, which a row of fixed columns relies on.
    EXPECT_EQ(shownModel(unknown).length, 40);
    EXPECT_EQ(shownSerial(unknown).length, 20);
}

TEST(DiskTexts, NameWhatHidesTheSectors) {
    // The kind depends on which of the two counts is above zero, not on their size: the first
    // stands for HPA, the second for DCO.
    EXPECT_EQ(text(hiddenSectorsKind({12345, 0})), "HPA");
    EXPECT_EQ(text(hiddenSectorsKind({0, 7})), "DCO");
    EXPECT_EQ(text(hiddenSectorsKind({1, 1})), "HPA+DCO");
    EXPECT_EQ(text(hiddenSectorsKind({})), "");
}

}  // namespace
