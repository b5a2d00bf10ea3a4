/*
 * Runs askYesNo against a simulated platform and checks the answer, the keys left over, the beeps
 * and the screen cells. Keys are queued before the call or fed from the onPoll hook, which the
 * simulation runs while the prompt waits for a key. The hook is also where the open prompt gets
 * inspected, because askYesNo blanks its line before it returns. Each case builds its own
 * SimPlatform and Console, so no keys, tones or cells carry over from one to the next.
 */
#include "operator/yes_no_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "format/number_format.h"
#include "platform/sim/sim_platform.h"
#include "screen_expectations.h"

namespace {

constexpr uint8_t questionAttribute = 0x0C;  // 12 on 0
constexpr uint8_t markerAttribute = 0x0E;    // 14 on 0
constexpr char markerByte = 0x10;

// cp437 makes one byte of each umlaut, so a text's length is also its width in columns. The layout
// cases rely on this: these 63 bytes span columns 4 to 66.
const Text startQuestion(cp437("Gewählte Festplatten werden komplett gelöscht. Sind Sie sicher?"));
const Text abortQuestion(cp437("Löschvorgang abbrechen?"));
const Text reportQuestion("Vorgang in Protokolldatei KEHRWERK.LOG speichern?");
// The fixed parts have 10 and 14 characters and the layout case expects a width of 27, so
// numberText contributes three characters for 61, not two.
const Text retryQuestion = Text("E/A-Fehler") + numberText(61) + Text(". Wiederholen?");

struct KeyCase {
    // Becomes the suffix of the test's name, so googletest needs it unique within the suite and
    // made of letters, digits and underscores.
    const char* name;
    bool preset;
    std::vector<KeyText> keys;
    bool expected;
    std::size_t beeps;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class PromptKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PromptKeys, GiveTheirAnswer) {
    const KeyCase& c = GetParam();
    SimPlatform sim;
    Console console(sim);
    for (const KeyText& k : c.keys) {
        sim.pushKey(k);
    }
    // A key after the finishing one stays in the buffer.
    sim.pushKey(plainKey('x'));
    // One variable serves both ways: it goes in as the preset and comes back as the choice.
    bool answer = c.preset;
    askYesNo(console, 5, abortQuestion, answer);
    EXPECT_EQ(answer, c.expected);
    // The x alone must be left. Zero would mean that the prompt read past the finishing key, two
    // or more that it stopped too early.
    EXPECT_EQ(sim.pendingKeys(), 1u);
    // Comparing with a list of c.beeps copies of beepTone checks the number of tones and the tone
    // itself in one step.
    EXPECT_EQ(sim.tones(), std::vector<SimTone>(c.beeps, beepTone));
}

const KeyText enter = plainKey(key::enter);

// Letters and Esc answer at once, while the marking keys need an Enter after them. HomeOnJaStaysJa
// and EndOnNeinStaysNein show that Home and End choose a side instead of toggling. In the last
// case y, 1 and the extended key 3Bh beep, and the n then ends the prompt without a beep.
INSTANTIATE_TEST_SUITE_P(
    AskYesNo, PromptKeys,
    ::testing::Values(
        KeyCase{"UpperJOnNein", false, {plainKey('J')}, true, 0},
        KeyCase{"LowerJOnNein", false, {plainKey('j')}, true, 0},
        KeyCase{"UpperNOnJa", true, {plainKey('N')}, false, 0},
        KeyCase{"LowerNOnJa", true, {plainKey('n')}, false, 0},
        KeyCase{"EscOnJa", true, {plainKey(key::escape)}, false, 0},
        KeyCase{"EnterKeepsNein", false, {enter}, false, 0},
        KeyCase{"EnterKeepsJa", true, {enter}, true, 0},
        KeyCase{"HomeMarksJa", false, {extendedKey(key::home), enter}, true, 0},
        KeyCase{"HomeOnJaStaysJa", true, {extendedKey(key::home), enter}, true, 0},
        KeyCase{"EndMarksNein", true, {extendedKey(key::end), enter}, false, 0},
        KeyCase{"EndOnNeinStaysNein", false, {extendedKey(key::end), enter}, false, 0},
        KeyCase{"SpaceToggles", false, {plainKey(key::space), enter}, true, 0},
        KeyCase{"SpaceTwiceKeepsPreset",
                true,
                {plainKey(key::space), plainKey(key::space), enter},
                true,
                0},
        KeyCase{"TabToggles", true, {plainKey(key::tab), enter}, false, 0},
        KeyCase{"ShiftTabToggles", false, {extendedKey(key::shiftTab), enter}, true, 0},
        KeyCase{"LeftToggles", true, {extendedKey(key::left), enter}, false, 0},
        KeyCase{"RightToggles", false, {extendedKey(key::right), enter}, true, 0},
        KeyCase{"LetterXBeeps", false, {plainKey('x'), enter}, false, 1},
        KeyCase{"UpBeeps", true, {extendedKey(key::up), enter}, true, 1},
        KeyCase{"DownBeeps", false, {extendedKey(key::down), enter}, false, 1},
        KeyCase{"F1Beeps", false, {extendedKey(0x3B), enter}, false, 1},
        KeyCase{"BackspaceBeeps", true, {plainKey(key::backspace), enter}, true, 1},
        // The scan code of "J" as an extended key is no J.
        KeyCase{"ExtendedJBeeps", false, {extendedKey('J'), enter}, false, 1},
        KeyCase{"EachUnknownKeyBeepsOnce",
                false,
                {plainKey('y'), plainKey('1'), extendedKey(0x3B), plainKey('n')},
                false,
                3}),
    [](const ::testing::TestParamInfo<KeyCase>& testCase) {
        return std::string(testCase.param.name);
    });

struct LayoutCase {
    const char* name;
    int16_t row;
    Text question;
    bool preset;
    // Columns count from 1. The marker column is the cell just left of the marked answer.
    int16_t questionColumn;
    int16_t answerColumn;
    int16_t markerColumn;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class PromptLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PromptLayout, CentresTheLineAndBlanksItOnReturn) {
    const LayoutCase& c = GetParam();
    SimPlatform sim;
    Console console(sim);
    // Something to overwrite, so untouched cells can be told apart.
    for (int16_t column = 1; column <= screenColumns; ++column) {
        sim.putCell(c.row, column, 'X', 0x07);
    }
    const std::string question(c.question.bytes, c.question.length);
    bool checked = false;
    // The checks run inside the first poll, when the line is drawn and the queued Enter is not yet
    // taken. The flag keeps a later poll from repeating them on a changed line.
    sim.onPoll = [&](SimPlatform& s) {
        if (checked) {
            return;
        }
        checked = true;
        expectCells(s, c.row, c.questionColumn, question, questionAttribute);
        EXPECT_EQ(c.answerColumn, c.questionColumn + static_cast<int16_t>(question.size()));
        // Ja starts at offset 2 and Nein at offset 6, each with a free cell before it for the
        // marker, at offset 1 or 5. For the start question 72 - 67 = 5, which marks Nein.
        std::string answers = "  Ja  Nein";
        answers[static_cast<std::size_t>(c.markerColumn - c.answerColumn)] = markerByte;
        for (int16_t i = 0; i < 10; ++i) {
            const int16_t column = static_cast<int16_t>(c.answerColumn + i);
            EXPECT_EQ(s.cell(c.row, column).character, static_cast<uint8_t>(answers[i]))
                << "column " << column;
            EXPECT_EQ(s.cell(c.row, column).attribute,
                      column == c.markerColumn ? markerAttribute : questionAttribute)
                << "column " << column;
        }
        // The cells just outside the line must still hold their X, so the prompt may not pad its
        // text on either side.
        EXPECT_EQ(s.cell(c.row, static_cast<int16_t>(c.questionColumn - 1)).character, 'X');
        EXPECT_EQ(s.cell(c.row, static_cast<int16_t>(c.answerColumn + 10)).character, 'X');
    };
    sim.pushKey(enter);
    bool answer = c.preset;
    askYesNo(console, c.row, c.question, answer);

    EXPECT_TRUE(checked);
    EXPECT_EQ(answer, c.preset);
    const int16_t span = static_cast<int16_t>(question.size() + 10);
    // The blanks are expected in the marker's attribute, so blanking in the question's colour
    // would fail here although it looks the same.
    expectCells(sim, c.row, c.questionColumn, std::string(static_cast<std::size_t>(span), ' '),
                markerAttribute);
    EXPECT_EQ(sim.textAt(c.row, 1, static_cast<int16_t>(c.questionColumn - 1)),
              std::string(static_cast<std::size_t>(c.questionColumn - 1), 'X'));
    // For the start question this is 4 + 73 = 77, which leaves 81 - 77 = 4 cells up to column 80.
    const int16_t after = static_cast<int16_t>(c.questionColumn + span);
    EXPECT_EQ(sim.textAt(c.row, after, static_cast<int16_t>(screenColumns + 1 - after)),
              std::string(static_cast<std::size_t>(screenColumns + 1 - after), 'X'));
    // The blanking ends with a line end.
    EXPECT_EQ(console.row, c.row + 1);
    EXPECT_EQ(console.column, 1);
}

// On an 80-column screen the start question and its answers take 63 + 10 = 73 columns and begin at
// (80 - 73) / 2 + 1 = 4, the division rounding down.
INSTANTIATE_TEST_SUITE_P(
    AskYesNo, PromptLayout,
    ::testing::Values(LayoutCase{"StartConfirmation", 7, startQuestion, false, 4, 67, 72},
                      LayoutCase{"AbortQuestion", 5, abortQuestion, false, 24, 47, 52},
                      LayoutCase{"ReportQuestion", 8, reportQuestion, true, 11, 60, 61},
                      LayoutCase{"RetryWithTwoDigitError", 8, retryQuestion, true, 22, 49, 50}),
    [](const ::testing::TestParamInfo<LayoutCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(AskYesNo, TheMarkerFollowsTheAnswerAndLeavesABlankBehind) {
    SimPlatform sim;
    Console console(sim);
    struct Seen {
        uint8_t yesCell;
        uint8_t noCell;
    };
    std::vector<Seen> seen;
    // Recording while a key still waits gives one entry for each key, showing the line before that
    // key acts. Columns 68 and 72 are the marker cells, at offsets 1 and 5 from answer column 67.
    sim.onPoll = [&](SimPlatform& s) {
        if (s.pendingKeys() > 0) {
            seen.push_back({s.cell(7, 68).character, s.cell(7, 72).character});
        }
    };
    sim.pushKey(extendedKey(key::right));
    sim.pushKey(plainKey('x'));
    sim.pushKey(extendedKey(key::end));
    sim.pushKey(extendedKey(key::home));
    sim.pushKey(enter);
    bool answer = false;
    askYesNo(console, 7, startQuestion, answer);
    EXPECT_TRUE(answer);
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {
        {' ', markerByte},  // Nein preset
        {markerByte, ' '},  // after Right
        {markerByte, ' '},  // x only beeped
        {' ', markerByte},  // after End
        {markerByte, ' '},  // after Home
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists by the length of
    // seen.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].yesCell, expected[i].first) << "poll " << i;
        EXPECT_EQ(seen[i].noCell, expected[i].second) << "poll " << i;
    }
}

// The start question takes only deliberate keys: those typed before it
// opened are dropped, and so are those of its first 300 ms; the abort
// question takes keys typed ahead.
TEST(AskYesNo, OnlyKeysTypedLateEnoughAnswerAQuestionThatDropsTypedKeys) {
    struct Later {
        double seconds;  // after the one before, the first after the question opened
        std::string keys;
    };
    // At 0.29 s the j comes too early and the n follows at 0.31 s; a j that counted would give
    // true and leave the n behind. With several keys at once, a space let through would mark Ja
    // and its Enter accept it, so the expected false shows that both were dropped.
    const struct {
        const char* name;
        TypedAhead typedAhead;
        std::string typedBefore;
        std::vector<Later> later;
        bool expected;
        std::size_t leftOver;
    } cases[] = {
        {"typed ahead", TypedAhead::dropped, "j", {{1.0, "n"}}, false, 0},
        {"at 0.29 s", TypedAhead::dropped, "", {{0.29, "j"}, {0.02, "n"}}, false, 0},
        {"at 0.31 s", TypedAhead::dropped, "", {{0.31, "j"}}, true, 0},
        {"several at once, too early",
         TypedAhead::dropped,
         "\r",
         {{0.1, " \r"}, {1.0, "\r"}},
         false,
         0},
        {"kept", TypedAhead::kept, "jx", {}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlatform sim;
        // A time of day read after midnight is smaller than one read before it, so a wait measured
        // by plain subtraction would go wrong here.
        sim.setTime(23, 59, 59, 90);  // the clock passes midnight meanwhile
        Console console(sim);
        sim.pushKeys(c.typedBefore);
        std::size_t next = 0;
        std::vector<std::string> rowsAtDiscard;
        sim.onPoll = [&](SimPlatform& s) {
            // The empty vector doubles as the sign that no picture was taken yet, so the row is
            // kept as it stood at the first poll after the discard.
            if (s.discards() == 1 && rowsAtDiscard.empty()) {
                rowsAtDiscard.push_back(s.textAt(7, 4, 73));
            }
            // Feeding waits for an empty buffer, so a group's delay starts once the keys before it
            // have been taken or dropped.
            if (s.pendingKeys() == 0 && next < c.later.size()) {
                s.advanceSeconds(c.later[next].seconds);
                s.pushKeys(c.later[next].keys);
                ++next;
            }
        };
        bool answer = false;
        askYesNo(console, 7, startQuestion, answer, false, c.typedAhead);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(sim.pendingKeys(), c.leftOver);
        // Every group must have been fed; otherwise the prompt ended on an earlier key.
        EXPECT_EQ(next, c.later.size());
        // Dropped keys do not beep.
        EXPECT_TRUE(sim.tones().empty());
        if (c.typedAhead == TypedAhead::dropped) {
            // The question stood whole on the screen when the keys were dropped.
            EXPECT_EQ(sim.discards(), 1);
            // The hex escape ends before the N, which is no hex digit, and stands for the marker
            // in front of the preset Nein.
            EXPECT_EQ(rowsAtDiscard, std::vector<std::string>{
                                         std::string(startQuestion.bytes, startQuestion.length) +
                                         "  Ja \x10Nein"});
        } else {
            EXPECT_EQ(sim.discards(), 0);
        }
    }
}

TEST(AskYesNo, WaitsThroughEmptyPolls) {
    SimPlatform sim;
    Console console(sim);
    int polls = 0;
    sim.onPoll = [&](SimPlatform& s) {
        // The hook runs before the poll looks for a key, so a J pushed in poll 50 is taken in that
        // same poll and the count ends at exactly 50.
        if (++polls == 50) {
            s.pushKeys("J");
        }
    };
    bool answer = false;
    askYesNo(console, 5, abortQuestion, answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(polls, 50);
    EXPECT_TRUE(sim.tones().empty());
}

}  // namespace
