// The identity and hidden sectors of ATA drives, on recorded answers: no
// SATA drive is at hand, so the ioctl is faked and answers as the drives
// and bridges do.
#include "platform/linux/disks/identity/ata_identity.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "recorded_drive.h"

namespace {

// One drive as a row: what it answers to each command, and what must be concluded from that. A
// command missing from the map has no recorded answer, as in the row of the SAS disk, whose map is
// empty.
struct RecordedCase {
    const char* what;
    std::map<uint8_t, RecordedAnswer> answers;
    bool identified;
    // Compared only where `identified` is true; the 0 in the other rows is a filler.
    uint64_t userSectors;
    HiddenSectors hidden;
    // The exact sequence that must reach the drive. It also proves what was not asked: a row that
    // ends after identifyCommand fails if any further command is sent.
    std::vector<uint8_t> commands;
};

TEST(AskAtaDrive, DecodesTheRecordedAnswersOfEachKindOfDrive) {
    // The user area ends before the drive does: the native maximum 976773167 stands for 976773168
    // sectors, and 976773168 - 976760000 leaves the 13168 hidden ones.
    const SataIdentity hpaDisk = with(samsung, [](SataIdentity& d) { d.userSectors = 976760000; });
    const SataIdentity old = {
        "Maxtor 6Y080L0", "Y2ABCDEF", "YAR41BW0", 160000000, false, true, false};
    // Too large for 24 bits: the upper part, 9, travels in the low four bits of the device
    // register, which the row below therefore sets to 0x49. Together they give 160086528 sectors,
    // 86528 more than the user area.
    constexpr uint64_t oldNativeMax = 160086527;
    // Small enough that its addresses fit in 24 bits, so a fixed-format answer loses nothing:
    // 15649199 + 1 - 15640000 = 9200.
    const SataIdentity card = with(samsung, [](SataIdentity& d) {
        d.userSectors = 15640000;
        d.dco = false;
    });
    // Without the overlay feature the overlay must not be asked for, which keeps the rows about
    // the native maximum to two commands.
    const SataIdentity noOverlay = with(hpaDisk, [](SataIdentity& d) { d.dco = false; });
    AtaPage atapi = identifyPage(samsung);
    atapi[1] = 0x85;  // word 0 bit 15: a packet device
    AtaPage broken = identifyPage(samsung);
    broken[54] ^= 0x01;  // one bit of the model, and the checksum no longer holds
    RecordedAnswer shortPage = pageAnswer(identifyPage(samsung));
    // All 512 bytes are reported as not transferred. The page in the answer looks complete, and
    // still must not be taken as identify data.
    shortPage.resid = 512;
    RecordedAnswer timedOut = pageAnswer(identifyPage(samsung));
    timedOut.hostStatus = 0x03;  // DID_TIME_OUT

    // Maxima are last addresses, so the sizes are one more. Where both areas exist, the native
    // maximum 1000999999 gives 1001000000 sectors, 1000000 beyond the user area, and the overlay's
    // 1953525168 sectors leave 952525168 beyond that. If the native maximum is refused, the
    // overlay's share is counted from the user area.
    const std::vector<RecordedCase> cases = {
        {"an ordinary SATA disk",
         {{identifyCommand, pageAnswer(identifyPage(samsung))},
          {nativeMaxExtCommand, registersAnswer(descriptorSense(976773167, 0x40))},
          {overlayCommand, pageAnswer(overlayPage(976773167))}},
         true,
         976773168,
         {},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"a Host Protected Area",
         {{identifyCommand, pageAnswer(identifyPage(hpaDisk))},
          {nativeMaxExtCommand, registersAnswer(descriptorSense(976773167, 0x40))},
          {overlayCommand, pageAnswer(overlayPage(976773167))}},
         true,
         976760000,
         {13168, 0},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"a Device Configuration Overlay",
         {{identifyCommand, pageAnswer(identifyPage(with(
                                samsung, [](SataIdentity& d) { d.userSectors = 1953000000; })))},
          {nativeMaxExtCommand, registersAnswer(descriptorSense(1952999999, 0x40))},
          {overlayCommand, pageAnswer(overlayPage(1953525167))}},
         true,
         1953000000,
         {0, 525168},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"both, the area below the overlay",
         {{identifyCommand, pageAnswer(identifyPage(with(
                                samsung, [](SataIdentity& d) { d.userSectors = 1000000000; })))},
          {nativeMaxExtCommand, registersAnswer(descriptorSense(1000999999, 0x40))},
          {overlayCommand, pageAnswer(overlayPage(1953525167))}},
         true,
         1000000000,
         {1000000, 952525168},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"a drive that refuses the native-max command",
         {{identifyCommand, pageAnswer(identifyPage(noOverlay))},
          {nativeMaxExtCommand, abortedAnswer()}},
         true,
         976760000,
         {},
         {identifyCommand, nativeMaxExtCommand}},
        {"native max refused, the overlay's maximum beyond the user area",
         {{identifyCommand, pageAnswer(identifyPage(hpaDisk))},
          {nativeMaxExtCommand, abortedAnswer()},
          {overlayCommand, pageAnswer(overlayPage(976773167))}},
         true,
         976760000,
         {0, 13168},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"the overlay frozen: its identify aborted",
         {{identifyCommand, pageAnswer(identifyPage(hpaDisk))},
          {nativeMaxExtCommand, registersAnswer(descriptorSense(976773167, 0x40))},
          {overlayCommand, abortedAnswer()}},
         true,
         976760000,
         {13168, 0},
         {identifyCommand, nativeMaxExtCommand, overlayCommand}},
        {"a 28-bit drive, answered in fixed format",
         {{identifyCommand, pageAnswer(identifyPage(old))},
          {nativeMaxCommand,
           registersAnswer(fixedSense(oldNativeMax & 0xFFFFFF,
                                      static_cast<uint8_t>(0x40 | oldNativeMax >> 24), false))}},
         true,
         160000000,
         {86528, 0},
         {identifyCommand, nativeMaxCommand}},
        {"a 48-bit answer in fixed format that has all its bits",
         {{identifyCommand, pageAnswer(identifyPage(card))},
          {nativeMaxExtCommand, registersAnswer(fixedSense(15649199, 0x40, true))}},
         true,
         15640000,
         {9200, 0},
         {identifyCommand, nativeMaxExtCommand}},
        // Bits 47:24 follow from the user area where the area is smaller than 2^24
        // sectors; a larger one is counted short by a multiple of 2^24.
        {"a 48-bit answer in fixed format that lacks its upper bits",
         {{identifyCommand, pageAnswer(identifyPage(noOverlay))},
          {nativeMaxExtCommand, registersAnswer(fixedSense(976773167, 0x40, true))}},
         true,
         976760000,
         {13168, 0},
         {identifyCommand, nativeMaxExtCommand}},
        {"the same without an area",
         {{identifyCommand, pageAnswer(identifyPage(noOverlay))},
          {nativeMaxExtCommand, registersAnswer(fixedSense(976759999, 0x40, true))}},
         true,
         976760000,
         {},
         {identifyCommand, nativeMaxExtCommand}},
        {"the same with an area of 2^24 sectors and more",
         {{identifyCommand, pageAnswer(identifyPage(noOverlay))},
          {nativeMaxExtCommand,
           registersAnswer(fixedSense(976759999 + (1 << 24) + 100, 0x40, true))}},
         true,
         976760000,
         {100, 0},
         {identifyCommand, nativeMaxExtCommand}},
        {"no Host Protected Area feature set, no overlay",
         {{identifyCommand,
           pageAnswer(identifyPage(with(noOverlay, [](SataIdentity& d) { d.hpa = false; })))}},
         true,
         976760000,
         {},
         {identifyCommand}},
        {"a packet device",
         {{identifyCommand, pageAnswer(atapi)}},
         false,
         0,
         {},
         {identifyCommand}},
        {"identify data whose checksum fails",
         {{identifyCommand, pageAnswer(broken)}},
         false,
         0,
         {},
         {identifyCommand}},
        {"a SAS disk or a bridge without ATA pass-through", {}, false, 0, {}, {identifyCommand}},
        {"a short transfer", {{identifyCommand, shortPage}}, false, 0, {}, {identifyCommand}},
        {"a timeout on the way", {{identifyCommand, timedOut}}, false, 0, {}, {identifyCommand}},
    };
    for (const RecordedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new drive for each row, so that the list of commands sent holds this row's alone.
        RecordedDrive drive;
        drive.answers = c.answers;
        const AtaDriveAnswers answers = askAtaDrive(drive);
        EXPECT_EQ(answers.identify.has_value(), c.identified);
        // An unidentified drive has no page to dereference. Its hidden sectors are still compared
        // below and must be zero.
        if (c.identified) {
            // The page must come back byte for byte as the drive sent it.
            EXPECT_EQ(*answers.identify, c.answers.at(identifyCommand).page);
            EXPECT_EQ(answers.facts.userSectors, c.userSectors);
        }
        EXPECT_EQ(answers.hidden.byHpa, c.hidden.byHpa);
        EXPECT_EQ(answers.hidden.byDco, c.hidden.byDco);
        EXPECT_EQ(drive.commandsSent(), c.commands);
    }
}

TEST(AskAtaDrive, AnIoctlTheDeviceHasNotEndsTheQuestions) {
    // Each of these errors concerns the ioctl as such and not one command, so asking further would
    // be pointless: one IDENTIFY and then an end.
    for (const int error : {ENOTTY, EINVAL, EPERM}) {
        SCOPED_TRACE(error);
        RecordedDrive drive;
        drive.everyAnswer = RecordedAnswer{error};
        EXPECT_FALSE(askAtaDrive(drive).identify);
        EXPECT_EQ(drive.commandsSent(), std::vector<uint8_t>{identifyCommand});
    }
}

TEST(PassThroughCdb, AsksOnlyAndSaysWhereEachAnswerComes) {
    // The bytes are compared as a whole, since a single one can turn a question into a change.
    // Command 0xB1 also has forms that alter the overlay, and the 0xC2 in byte 4 is what makes
    // this one an identify. The two native-max commands differ in byte 14, the command, and in the
    // lowest bit of byte 1, EXTEND, which marks the 48-bit form.
    const std::vector<std::pair<AtaQuery, PassThroughCdb>> cases = {
        // PIO data-in, one block, its length in the sector count.
        {AtaQuery::identifyDevice, {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}},
        {AtaQuery::deviceConfigurationIdentify,
         {0x85, 0x08, 0x0E, 0, 0xC2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xB1, 0}},
        // Non-data, registers back (CK_COND), the LBA bit in the device register.
        {AtaQuery::readNativeMaxAddress,
         {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xF8, 0}},
        {AtaQuery::readNativeMaxAddressExt,
         {0x85, 0x07, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x27, 0}},
    };
    for (const auto& [query, expected] : cases) {
        // Byte 14 holds the ATA command. Made an int, it prints as a number and not as a
        // character.
        EXPECT_EQ(passThroughCdb(query), expected) << "command " << int{expected[14]};
    }
}

TEST(AtaRegistersFromSense, ReadsBothFormatsAndNothingElse) {
    // Six different bytes, so that an address put together in the wrong order cannot pass.
    const uint64_t lba = 0x0000123456789ABC;
    const auto descriptor = descriptorSense(lba, 0x40);
    const auto d = ataRegistersFromSense(descriptor.data(), descriptor.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lba, lba);
    // Tells the caller whether bits 47:24 can be used. The address alone would not show it, as
    // zeros there may also be a true answer.
    EXPECT_TRUE(d->upperLbaKnown);
    EXPECT_EQ(d->status, statusDone);
    EXPECT_EQ(d->device, 0x40);

    // Without EXTEND the upper bytes are no part of the answer.
    const auto narrow = descriptorSense(lba, 0x4A, false);
    const auto n = ataRegistersFromSense(narrow.data(), narrow.size());
    ASSERT_TRUE(n);
    // Only 0x789ABC remains. The low four bits of the device register, here 0xA, are not merged
    // into the address; they are part of a 28-bit address, so whoever needs one must add them.
    EXPECT_EQ(n->lba, lba & 0xFFFFFF);
    EXPECT_FALSE(n->upperLbaKnown);

    const auto fixed = fixedSense(lba, 0x40, true);
    const auto f = ataRegistersFromSense(fixed.data(), fixed.size());
    ASSERT_TRUE(f);
    // Fixed format has room for just the low 24 bits, even for a 48-bit command. This is why the
    // rows above have to work out the upper bits from the user area.
    EXPECT_EQ(f->lba, lba & 0xFFFFFF);
    EXPECT_FALSE(f->upperLbaKnown);

    // A descriptor cut short, another descriptor only, and a refusal carry no registers.
    const std::vector<std::vector<uint8_t>> none = {
        {descriptor.begin(), descriptor.end() - 1},
        {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0, 0, 0, 0},
        illegalRequestSense(),
        {},
    };
    // The empty one may have a null data pointer, so the length has to be looked at before any
    // byte is read.
    for (const auto& sense : none) {
        EXPECT_FALSE(ataRegistersFromSense(sense.data(), sense.size()));
    }
}

TEST(HiddenSectorsOf, CountsFromTheUserAreaToEachMaximum) {
    struct Case {
        // A count of sectors, whereas the two maxima are last addresses: 1000 sectors and a
        // maximum of 999 describe the same end.
        uint64_t user;
        // Empty when the drive gave no native maximum; the overlay's share is then counted from
        // the user area, as 1499 + 1 - 1000 = 500.
        std::optional<uint64_t> nativeMax;
        std::optional<uint64_t> overlayMax;
        int64_t byHpa;
        int64_t byDco;
    };
    // With both maxima the areas follow one another: for 1000, 1999 and 2999 the first is 1999 + 1
    // - 1000 = 1000 and the second 2999 - 1999 = 1000. The last row is the largest native maximum
    // of 48 bits and must come through without being cut.
    const Case cases[] = {
        {1000, 999, 999, 0, 0},
        {1000, 1999, 1999, 1000, 0},
        {1000, 999, 2999, 0, 2000},
        {1000, 1999, 2999, 1000, 1000},
        // Maxima below the user area hide nothing.
        {1000, 499, 99, 0, 0},
        {1000, std::nullopt, 1499, 0, 500},
        {1000, 1499, std::nullopt, 500, 0},
        {1, (uint64_t{1} << 48) - 1, std::nullopt, (int64_t{1} << 48) - 1, 0},
    };
    for (const Case& c : cases) {
        const HiddenSectors hidden = hiddenSectorsOf(c.user, c.nativeMax, c.overlayMax);
        EXPECT_EQ(hidden.byHpa, c.byHpa) << c.user;
        EXPECT_EQ(hidden.byDco, c.byDco) << c.user;
    }
}

TEST(IdentityFromIdentify, KeepsTheTextsWholeWithTheirBlanksAndMakesThemPrintable) {
    AtaPage page =
        identifyPage({"  Samsung SSD 860 EVO 500GB", "     S3Z2NB0K123456A", "RVT04B6Q", 1});
    // The characters of each word are swapped, so the model, which begins at byte 54, has its
    // first character in byte 55.
    page[55] = 0x1B;  // the first character of the model: ESC
    page[54] = 0xFF;  // and its second
    // All 512 bytes must add up to 0 modulo 256. The two blanks counted 64, the new bytes 27 + 255
    // = 282, so the last byte gives up the difference of 218.
    page[511] = static_cast<uint8_t>(page[511] - (0x1B + 0xFF - 2 * ' '));  // checksum right again
    const DiskIdentity identity = identityFromIdentify(page);
    // If the correction above were wrong, the page would be invalid from the start and the check
    // at the end would prove nothing.
    ASSERT_TRUE(identifyFacts(page).valid);
    // 27 characters and 13 blanks make the full 40 of the field; the padding is kept and not
    // trimmed.
    EXPECT_EQ(identity.model, "??Samsung SSD 860 EVO 500GB" + std::string(13, ' '));
    EXPECT_EQ(identity.serial, "     S3Z2NB0K123456A");
    EXPECT_EQ(identity.firmware, "RVT04B6Q");
    // Asserted because the bytes are indexed next and then copied into a page of this fixed size.
    ASSERT_EQ(identity.driveData.size(), ataPageBytes);
    // The stored data keeps the swapped order, so the question marks stand in the bytes that held
    // the unprintable ones.
    EXPECT_EQ(identity.driveData[55], '?');
    EXPECT_EQ(identity.driveData[54], '?');
    // Only the texts changed, and the data is still intact.
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 54, identity.driveData.begin()));
    AtaPage stored;
    std::copy(identity.driveData.begin(), identity.driveData.end(), stored.begin());
    // Two question marks add up to 126 where 282 stood, and the difference of 156 is no multiple
    // of 256. The page is thus valid only if its checksum was made anew after the replacement.
    EXPECT_TRUE(identifyFacts(stored).valid);
}

}  // namespace
