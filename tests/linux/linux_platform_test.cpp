/*
 * Uses a LinuxPlatform without a terminal and compares the text it gives back: screen cells as
 * UTF-8 rows, messages on standard error, and lines on standard output in the locale's character
 * set.
 */
#include "platform/linux/linux_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/linux/terminal/character_set.h"

namespace {

TEST(LinuxPlatform, ScreenLinesAreTheRowsInUtf8WithoutTrailingBlanks) {
    LinuxPlatform machine;
    machine.screen().reset();
    const char row1[] = "Kehrwerk-Werkzeug beendet.";
    for (int16_t i = 0; row1[i] != '\0'; ++i) {
        machine.putCell(1, static_cast<int16_t>(i + 1), static_cast<uint8_t>(row1[i]), 0x07);
    }
    machine.putCell(3, 2, 0x84, 0x07);
    machine.putCell(3, 3, 0x10, 0x07);
    machine.putCell(3, 4, 0x00, 0x07);
    machine.putCell(3, 5, 0xFF, 0x07);
    // Row 2 was never written but keeps its place as an empty line. In row 3 the unwritten column
    // 1 stays as a leading blank, while 00h and FFh at the end count as blanks and are cut.
    EXPECT_EQ(machine.screenLines(), (std::vector<std::string>{row1, "", " ä►"}));
}

TEST(LinuxPlatform, WithoutATerminalNoKeyArrivesAndMessagesAndLinesAreNotHeldBack) {
    LinuxPlatform machine;
    EXPECT_TRUE(machine.pollKey().empty());
    EXPECT_TRUE(machine.screenLines().empty());
    testing::internal::CaptureStderr();
    machine.printMessage("Kehrwerk: Meldung");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kehrwerk: Meldung\n");
    // The lines are in the locale's character set, with the closest
    // character where it has none.
    const char line[] =
        "Pr\x81"
        "fen: 5.00 %";
    const std::pair<const char*, const char*> locales[] = {{"C.UTF-8", "Prüfen: 5.00 %\n"},
                                                           {"C", "Prufen: 5.00 %\n"}};
    for (const auto& [locale, expected] : locales) {
        setenv("LC_ALL", locale, 1);
        // The locale must be chosen again after LC_ALL changes and before the line is printed.
        chooseLocale();
        testing::internal::CaptureStdout();
        machine.printLine(line, sizeof line - 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << locale;
    }
    unsetenv("LC_ALL");
    chooseLocale();
}

}  // namespace
