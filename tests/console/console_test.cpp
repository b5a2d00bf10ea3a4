/*
 * Calls the console functions on a simulated PC and checks what arrives there: character cells
 * with their colours, tones, screen shows and the time. Keys go the other way, pushed into the
 * simulator and read back through the console. Colour and cursor persist from call to call, so the
 * order of the calls within a test matters. Each test begins with a fresh console, its cursor at
 * row 1, column 1.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace {

struct ConsoleTest : testing::Test {
    SimPlatform sim;
    Console console{sim};

    // Rows and columns count from 1. The attribute is checked cell by cell, so one wrongly
    // coloured cell in a run is found and named.
    void expectCells(int16_t row, int16_t column, const std::string& bytes, uint8_t attribute) {
        EXPECT_EQ(sim.textAt(row, column, static_cast<int16_t>(bytes.size())), bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_EQ(sim.cell(row, static_cast<int16_t>(column + i)).attribute, attribute)
                << "row " << row << ", column " << column + i;
        }
    }
};

// A foreground of 16 to 31 is the colour less 16, blinking. The attribute holds the blink bit in
// bit 7, the background in bits 4 to 6 and the colour in bits 0 to 3: 20 on 7 is 0x80 + 0x70 +
// 0x04 = 0xF4.
struct ColourCase {
    int16_t foreground;
    int16_t background;
    uint8_t attribute;
};

TEST_F(ConsoleTest, PrintedCellsTakeTheAttributeOfTheCurrentColour) {
    const ColourCase cases[] = {
        {7, 0, 0x07},  {12, 0, 0x0C}, {15, 7, 0x7F}, {0, 7, 0x70},
        {20, 7, 0xF4}, {31, 1, 0x9F}, {16, 0, 0x80}, {31, 7, 0xFF},
    };
    int16_t row = 1;
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(row);
        EXPECT_EQ(attributeOf(c.foreground, c.background), c.attribute);
        setColour(console, c.foreground, c.background);
        moveCursor(console, row, 10);
        printText(console, "ab");
        expectCells(row, 10, "ab", c.attribute);
        ++row;
    }
}

// Background 1 stays in force through both later calls: 12 gives 0x1C, and the blinking 20 gives
// 0x80 + 0x10 + 0x04 = 0x94.
TEST_F(ConsoleTest, ForegroundOnlyKeepsTheBackground) {
    setColour(console, 15, 1);
    setColour(console, 12);
    printText(console, "x");
    expectCells(1, 1, "x", 0x1C);
    setColour(console, 20);
    printText(console, "y");
    expectCells(1, 2, "y", 0x94);
}

// The cursor is first moved away from the corner; otherwise the "A" at row 1, column 1 would not
// prove that clearing brings it home.
TEST_F(ConsoleTest, ClearScreenFillsBlanksInTheCurrentColourAndHomesTheCursor) {
    moveCursor(console, 12, 40);
    setColour(console, 14, 1);
    clearScreen(console);
    for (int16_t row = 1; row <= screenRows; ++row) {
        expectCells(row, 1, std::string(screenColumns, ' '), 0x1E);
    }
    printText(console, "A");
    expectCells(1, 1, "A", 0x1E);
}

// With true as the last argument the cursor goes to column 1 of the next row after the text. So
// "f" lands in row 6, the first empty text ends that row, the second leaves row 7 blank, and "g"
// lands in row 8.
TEST_F(ConsoleTest, PrintTextLeavesTheCursorBehindOrOnTheNextRow) {
    moveCursor(console, 5, 3);
    printText(console, "abc");
    printText(console, "de", true);
    printText(console, "f");
    printText(console, "", true);
    printText(console, "", true);
    printText(console, "g");
    EXPECT_EQ(sim.textAt(5, 1, 8), "  abcde ");
    EXPECT_EQ(sim.textAt(6, 1, 2), "f ");
    EXPECT_EQ(sim.rowText(7), std::string(screenColumns, ' '));
    EXPECT_EQ(sim.textAt(8, 1, 2), "g ");
}

TEST_F(ConsoleTest, PrintTextWritesCodePageBytes) {
    printText(console, cp437("Prüfen ►√·█▌"));
    // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
    // here the f and e of "fen".
    EXPECT_EQ(sim.textAt(1, 1, 12),
              "Pr\x81"
              "fen \x10\xFB\xFA\xDB\xDD");
}

// A single number is the column, not the row; 80 is the last one and still takes a character.
TEST_F(ConsoleTest, MoveCursorWithColumnOnlyStaysOnTheRow) {
    moveCursor(console, 9, 30);
    printText(console, "abc");
    moveCursor(console, 1);
    printText(console, "X");
    moveCursor(console, 80);
    printText(console, "Z");
    EXPECT_EQ(sim.textAt(9, 1, 1), "X");
    EXPECT_EQ(sim.textAt(9, 30, 3), "abc");
    EXPECT_EQ(sim.textAt(9, 80, 1), "Z");
}

// With no key waiting the read returns an empty text at once. An extended key arrives as one text
// of two characters, not as two keys.
TEST_F(ConsoleTest, ReadKeyReturnsNothingOrTheOldestKey) {
    EXPECT_TRUE(readKey(console).empty());
    sim.pushKeys("j");
    sim.pushExtendedKey(key::up);
    sim.pushKeys("\x1b");
    const KeyText first = readKey(console);
    EXPECT_TRUE(isKey(first, 'j'));
    const KeyText second = readKey(console);
    EXPECT_EQ(second.length, 2);
    EXPECT_TRUE(isExtendedKey(second, key::up));
    EXPECT_TRUE(isKey(readKey(console), key::escape));
    EXPECT_TRUE(readKey(console).empty());
}

// The "a" typed before the Esc is dropped, while "b" and "c" typed after it are kept and come
// before the later "d". The discard must remove both the kept "c" and the new "d".
TEST_F(ConsoleTest, KeysTakenAheadOfAnEscAreReadFirstAndGoWithADiscard) {
    sim.pushKeys("a\x1b");
    sim.pushKeys("bc");
    EXPECT_TRUE(isKey(readKeyEscFirst(console), key::escape));
    sim.pushKeys("d");
    EXPECT_TRUE(isKey(readKey(console), 'b'));
    discardTypedKeys(console);
    EXPECT_TRUE(readKey(console).empty());
}

TEST_F(ConsoleTest, TheScreenIsShownAtOnceBeforeAKeyWaitAndBeforeEachTone) {
    std::vector<std::size_t> showsAtPoll;
    sim.onPoll = [&](SimPlatform& s) {
        showsAtPoll.push_back(s.screenShows().size());
        // The key comes only at the third poll, so the wait has to go round several times and
        // would reveal a show repeated at each poll.
        if (showsAtPoll.size() == 3) {
            s.pushKeys("j");
        }
    };
    EXPECT_TRUE(isKey(waitForKey(console), 'j'));
    // Once, before the first poll of the wait.
    EXPECT_EQ(showsAtPoll, (std::vector<std::size_t>{1, 1, 1}));
    readKey(console);
    EXPECT_EQ(sim.screenShows(), std::vector<ScreenShow>{ScreenShow::now});
    beep(console);
    playEndTune(console);
    // One show from the wait, one from the beep and six from the tune, whose rests count as tones
    // too; readKey adds none.
    EXPECT_EQ(sim.screenShows(), std::vector<ScreenShow>(8, ScreenShow::now));
}

TEST_F(ConsoleTest, BeepIs800HertzForOneTick) {
    beep(console);
    playTone(console, 500, 3.0f);
    EXPECT_EQ(sim.tones(), (std::vector<SimTone>{{800, 1.0f}, {500, 3.0f}}));
}

// An eighth note lasts 60 / 172 / 2 = 0.1744 s, about 3.174 ticks: 2.778 of sound and 0.397 of
// rest. Sounds and rests alternate in the list, a rest being a tone of frequency 0.
TEST_F(ConsoleTest, EndTuneSoundsSevenEighthsOfEachEighthNote) {
    playEndTune(console);
    // An eighth note at 172 quarter notes per minute, in ticks of 1/18.2 s.
    const double noteTicks = 60.0 / 172.0 / 2.0 * 18.2;
    const int16_t notes[] = {740, 880, 1175};
    ASSERT_EQ(sim.tones().size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        const SimTone& sound = sim.tones()[2 * i];
        const SimTone& rest = sim.tones()[2 * i + 1];
        EXPECT_EQ(sound.frequency, notes[i]);
        EXPECT_NEAR(sound.ticks, noteTicks * 7 / 8, 1e-4);
        EXPECT_EQ(rest.frequency, 0);
        EXPECT_NEAR(rest.ticks, noteTicks / 8, 1e-4);
    }
}

TEST_F(ConsoleTest, ReadClockGivesSecondsSinceMidnightInHundredths) {
    sim.setTime(0, 0, 0, 0);
    EXPECT_EQ(readClock(console), 0.0f);
    sim.setTime(9, 5, 7, 49);
    // 9 * 3600 + 5 * 60 + 7 = 32707 seconds, and 49 hundredths.
    EXPECT_FLOAT_EQ(readClock(console), 32707.49f);
    sim.advanceSeconds(0.01);
    EXPECT_FLOAT_EQ(readClock(console), 32707.50f);
    sim.setTime(23, 59, 59, 99);
    EXPECT_FLOAT_EQ(readClock(console), 86399.99f);
    sim.advanceSeconds(0.01);
    // Past midnight the clock starts again at 0, so a later reading can be smaller than an earlier
    // one.
    EXPECT_EQ(readClock(console), 0.0f);
}

}  // namespace
