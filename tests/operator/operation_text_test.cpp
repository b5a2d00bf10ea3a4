/*
 * Checks the German line that describes the current sweep. Two helpers build the operation, one
 * for write sweeps and one for verify sweeps, and the tests compare the finished text. One disk is
 * named by its drive number, several are given as a count. The longest text is measured against
 * the width of its row.
 */
#include "operator/operation_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string textOf(const auto& text) {
    return std::string(text.bytes, text.length);
}

// The two zeros are the repetition and the verify count, which do not appear in the text of a
// write sweep. The disk count is left at its default, which is treated as a single disk.
SweepOperation writing(int16_t passNumber, int16_t passCount, Pattern pattern, uint16_t drive) {
    return {SweepKind::write, passNumber, passCount, pattern, 0, 0, drive};
}
// The parameters follow the order of the text, repetition before pass, while the structure holds
// the pass first.
SweepOperation verifying(int16_t repetition, int16_t verifyCount, int16_t passNumber,
                         int16_t passCount, Pattern pattern, uint16_t drive) {
    return {SweepKind::verify, passNumber, passCount, pattern, repetition, verifyCount, drive};
}

TEST(OperationText, NamesThePatternsAndPasses) {
    EXPECT_EQ(textOf(patternName(Pattern::ones)), "FFh");
    EXPECT_EQ(textOf(patternName(Pattern::random)), "rand");
    EXPECT_EQ(textOf(patternName(Pattern::complement)), "letztXOR");
    EXPECT_EQ(textOf(patternName(Pattern::zeros)), "00h");
    EXPECT_EQ(textOf(passLabel(1, 4)), "1/4");
    // The label is not padded, so its length varies from 3 to 7 characters between these two
    // cases.
    EXPECT_EQ(textOf(passLabel(100, 100)), "100/100");
}

TEST(OperationText, SaysWhatEachSweepOfADefaultRunDoes) {
    // The verify texts split their literal after \x81 because the f of "fen" is a hex digit and
    // would become part of the escape. Drive FFh checks that the largest byte still takes two
    // capital hex digits.
    const std::vector<std::pair<SweepOperation, std::string>> cases = {
        {writing(1, 4, Pattern::ones, 0x80), "Schreiben (FFh) 1/4 auf Disk 80h"},
        {writing(2, 4, Pattern::random, 0x80), "Schreiben (rand) 2/4 auf Disk 80h"},
        {verifying(1, 1, 2, 4, Pattern::random, 0x80),
         "Pr\x81"
         "fen 1/1 nach Schr. 2/4 (rand) auf Disk 80h"},
        {writing(3, 4, Pattern::complement, 0x80), "Schreiben (letztXOR) 3/4 auf Disk 80h"},
        {verifying(1, 1, 3, 4, Pattern::complement, 0x80),
         "Pr\x81"
         "fen 1/1 nach Schr. 3/4 (letztXOR) auf Disk 80h"},
        {writing(4, 4, Pattern::zeros, 0x80), "Schreiben (00h) 4/4 auf Disk 80h"},
        {verifying(1, 1, 4, 4, Pattern::zeros, 0x80),
         "Pr\x81"
         "fen 1/1 nach Schr. 4/4 (00h) auf Disk 80h"},
        {verifying(1, 1, 2, 4, Pattern::random, 0x81),
         "Pr\x81"
         "fen 1/1 nach Schr. 2/4 (rand) auf Disk 81h"},
        {writing(1, 2, Pattern::ones, 0xFF), "Schreiben (FFh) 1/2 auf Disk FFh"},
    };
    for (const auto& [operation, text] : cases) {
        EXPECT_EQ(textOf(operationText(operation)), text);
    }
}

TEST(OperationText, SweepsOverSeveralDisksAtOnceCountTheDisks) {
    SweepOperation write = writing(1, 4, Pattern::ones, 0);
    // From two disks on the count replaces the drive, so the drive number 0 given above does not
    // show.
    write.diskCount = 3;
    EXPECT_EQ(textOf(operationText(write)), "Schreiben (FFh) 1/4 auf 3 Disks");
    SweepOperation verify = verifying(2, 3, 2, 4, Pattern::random, 0);
    verify.diskCount = 2;
    EXPECT_EQ(textOf(operationText(verify)),
              "Pr\x81"
              "fen 2/3 nach Schr. 2/4 (rand) auf 2 Disks");
    // Down to one disk, the drive is named again.
    write.diskCount = 1;
    write.driveNumber = 0x82;
    EXPECT_EQ(textOf(operationText(write)), "Schreiben (FFh) 1/4 auf Disk 82h");
}

TEST(OperationText, TheLongestFitsItsRow) {
    // A verify sweep after pass 99 of 100, which is a complement pass.
    const std::string longest =
        textOf(operationText(verifying(9, 9, 99, 100, Pattern::complement, 0x83)));
    EXPECT_EQ(longest,
              "Pr\x81"
              "fen 9/9 nach Schr. 99/100 (letztXOR) auf Disk 83h");
    // The umlaut is a single byte here, so the size in bytes is also the number of columns.
    EXPECT_EQ(longest.size(), 52u);
    EXPECT_LE(longest.size(), static_cast<std::size_t>(operationColumns));
    // Over four disks at once it is shorter still.
    SweepOperation together = verifying(9, 9, 99, 100, Pattern::complement, 0);
    together.diskCount = 4;
    // "auf 4 Disks" has 11 characters against 12 for "auf Disk 83h", so this line has 51.
    EXPECT_EQ(textOf(operationText(together)),
              "Pr\x81"
              "fen 9/9 nach Schr. 99/100 (letztXOR) auf 4 Disks");
}

}  // namespace
