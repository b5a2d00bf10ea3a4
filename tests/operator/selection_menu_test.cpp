/*
 * Runs the selection menu on a simulated machine and checks what it leaves in the settings, the
 * disk table, the screen and the tones. A test queues keys, and runSelectionMenu takes them one by
 * one until Esc or a confirmed start ends it. The onPoll hook of the sim runs while the menu waits
 * for a key, so it is the place to see the screen between two keys. Tables of cases cover the
 * option values, the cursor and the pages of the disk list; single tests cover the start question
 * and keys typed ahead. The last test works on disks found by a real scan.
 */
#include "operator/selection_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bios/disk_scan.h"
#include "console/console.h"
#include "operator/disk_list.h"
#include "operator/start_screen.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "screen_expectations.h"

namespace {

constexpr uint8_t valueAttribute = 0x0A;  // 10 on 0
constexpr uint8_t offAttribute = 0x08;    // 8 on 0
constexpr uint8_t markerAttribute = 0x0E;
// The same byte marks the menu item under the cursor and the preset answer of the start question.
constexpr char markerByte = 0x10;
constexpr uint8_t selectedMarkAttribute = 0x0C;    // 12 on 0
constexpr uint8_t unselectedMarkAttribute = 0x08;  // 8 on 0

const KeyText enter = plainKey(key::enter);
const KeyText escape = plainKey(key::escape);
const KeyText up = extendedKey(key::up);
const KeyText down = extendedKey(key::down);

// What the menu works on.
struct MenuRecords {
    explicit MenuRecords(SimPlatform& machine) : console(machine) {}
    Console console;
    EraseSettings settings;
    DiskTable diskTable;
};

// Holds a machine, a menu's records and a log of marker positions. The hook set in the constructor
// captures this, so a Menu must stay where it was built and not be copied or moved. A test that
// sets its own sim.onPoll replaces the log, and markerRows then stays empty.
struct Menu {
    explicit Menu(int16_t disks, EraseSettings start = defaultSettings) {
        records.settings = start;
        records.diskTable.diskCount = disks;
        for (int16_t d = 0; d < disks; ++d) {
            DiskRecord& disk = records.diskTable.records[d];
            // Drive numbers count up from 80h, so the sixth disk (d = 5) is 85h. The page tests
            // rely on this to tell from the screen which disk stands in a row.
            disk.driveNumber = static_cast<uint16_t>(0x80 + d);
            disk.sectorCount = 1000;
            // A sector size the menu lets the operator select; sizes below 65 or above 16384 are
            // refused.
            disk.bytesPerSector = 512;
        }
        // Records the marker rows seen whenever the menu waits with a key ready.
        sim.onPoll = [this](SimPlatform& s) {
            // Polls with an empty buffer are left out, so the log gets its entries only where a
            // key is about to be taken.
            if (s.pendingKeys() > 0) {
                markerRows.push_back(markedRows(s));
            }
        };
    }

    // Returns every marked row rather than the first, so that a marker left behind or a missing
    // one shows up as a difference. It needs only the sim, which lets hooks without a Menu at hand
    // call it.
    static std::vector<int16_t> markedRows(const SimPlatform& s) {
        std::vector<int16_t> rows;
        for (int16_t row = 1; row <= screenRows; ++row) {
            if (s.cell(row, 1).character == markerByte) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    void push(const std::vector<KeyText>& keys) {
        for (const KeyText& k : keys) {
            sim.pushKey(k);
        }
    }

    // All keys are in the buffer before the menu starts, and they must bring it to an end: the
    // list needs an Esc, or an Enter on Start with an answer arranged beforehand through
    // typeAfterDiscard.
    MenuOutcome run(const std::vector<KeyText>& keys) {
        push(keys);
        return runSelectionMenu(records.console, records.settings, records.diskTable);
    }

    SimPlatform sim;
    // The console is built on sim, and members are initialised in the order of their declaration,
    // so sim must stay above records.
    MenuRecords records{sim};
    std::vector<std::vector<int16_t>> markerRows;
};

// Compares field by field so that a failure names the setting that differs.
void expectSettings(const EraseSettings& actual, const EraseSettings& expected) {
    EXPECT_EQ(actual.passCount, expected.passCount);
    EXPECT_EQ(actual.unverifiedPasses, expected.unverifiedPasses);
    EXPECT_EQ(actual.verifyCount, expected.verifyCount);
}

// Right-aligns a number the way the menu shows it: 100 becomes two blanks and "100". The value may
// have five digits at most, since the subtraction is unsigned and would wrap around.
std::string fiveColumns(int value) {
    std::string digits = std::to_string(value);
    return std::string(5 - digits.size(), ' ') + digits;
}

void expectShownSettings(const SimPlatform& sim, const EraseSettings& settings) {
    expectCells(sim, 9, 32, fiveColumns(settings.passCount), valueAttribute);
    expectCells(sim, 10, 31, fiveColumns(settings.unverifiedPasses), valueAttribute);
    // A verify count of 0 means off. The word has five characters like the number field, so either
    // one fully covers the other when the value changes.
    if (settings.verifyCount == 0) {
        expectCells(sim, 11, 44, "(aus)", offAttribute);
    } else {
        expectCells(sim, 11, 44, fiveColumns(settings.verifyCount), valueAttribute);
    }
}

TEST(SelectionMenu, OpensWithTheValuesAndTheMarkerOnTheFirstItem) {
    Menu menu(0);
    bool checked = false;
    menu.sim.onPoll = [&](SimPlatform& s) {
        // Looks at the first poll only, before the menu has taken a key. Later polls would see the
        // screen after the Esc or in between.
        if (!checked) {
            checked = true;
            expectShownSettings(s, defaultSettings);
            expectCells(s, 9, 1, std::string(1, markerByte), markerAttribute);
        }
    };
    EXPECT_EQ(menu.run({escape}), MenuOutcome::quit);
    // Without this the test would pass even if the hook never ran, as the expectations inside it
    // would simply be skipped.
    EXPECT_TRUE(checked);
    // The marker is taken away before the key acts.
    EXPECT_EQ(menu.sim.cell(9, 1).character, ' ');
    // Only the character is blanked; the cell keeps the marker's colour.
    EXPECT_EQ(menu.sim.cell(9, 1).attribute, markerAttribute);
    EXPECT_TRUE(menu.sim.tones().empty());
}

// One run on the options: the settings before, the keys without the closing Esc, the settings
// after and the number of beeps.
struct SettingsCase {
    const char* name;
    EraseSettings start;
    std::vector<KeyText> keys;
    EraseSettings expected;
    std::size_t beeps = 0;
};

// GoogleTest finds this overload by the argument's type and prints the case name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuSettings : public ::testing::TestWithParam<SettingsCase> {};

// Checks the record and the screen against the same expected values, so a change that is stored
// but not drawn, or drawn but not stored, fails. The disk must stay unselected because the cursor
// never gets to it.
TEST_P(MenuSettings, ChangeWithinTheirRanges) {
    const SettingsCase& c = GetParam();
    Menu menu(1, c.start);
    std::vector<KeyText> keys = c.keys;
    keys.push_back(escape);
    EXPECT_EQ(menu.run(keys), MenuOutcome::quit);
    expectSettings(menu.records.settings, c.expected);
    expectShownSettings(menu.sim, c.expected);
    EXPECT_EQ(menu.sim.tones(), std::vector<SimTone>(c.beeps, beepTone));
    EXPECT_FALSE(menu.records.diskTable.records[0].selected);
}

const KeyText minus = plainKey('-');
const KeyText plus = plainKey('+');

// The cases pin three ranges that wrap at both ends: pass count 1 to 100, unverified passes 0 to
// pass count minus 1, verify count 0 (off) to 9. Lowering the pass count pulls the unverified
// passes down with it: from 4 and 3 one "-" gives 3 and 2. From 100 and 5 one "+" wraps to 1 pass,
// which leaves room for 0 unverified ones only. With one pass that range is just 0, so keys there
// change nothing and do not beep either.
INSTANTIATE_TEST_SUITE_P(
    SelectionMenu, MenuSettings,
    ::testing::Values(
        SettingsCase{"PassCount100IncreasesTo1", {100, 5, 1}, {plus}, {1, 0, 1}},
        SettingsCase{"PassCount1DecreasesTo100", {1, 0, 1}, {minus}, {100, 0, 1}},
        SettingsCase{"PassCountBelowUnverifiedPullsItDown", {4, 3, 1}, {minus}, {3, 2, 1}},
        SettingsCase{"PassCountAboveUnverifiedLeavesIt", {4, 2, 1}, {minus}, {3, 2, 1}},
        SettingsCase{
            "EveryDecreaseKey",
            {10, 0, 1},
            {minus, extendedKey(key::left), plainKey(key::backspace), plainKey(key::ctrlEnter)},
            {6, 0, 1}},
        SettingsCase{"EveryIncreaseKey",
                     {10, 0, 1},
                     {plus, extendedKey(key::right), plainKey(key::space), enter},
                     {14, 0, 1}},
        SettingsCase{"UnverifiedWrapsAtTheTop", {4, 3, 1}, {down, plus}, {4, 0, 1}},
        SettingsCase{"UnverifiedWrapsAtTheBottom", {4, 0, 1}, {down, minus}, {4, 3, 1}},
        SettingsCase{
            "UnverifiedStaysZeroAtOnePass", {1, 0, 1}, {down, plus, minus, enter}, {1, 0, 1}},
        SettingsCase{"VerifyCount9IncreasesToOff", {4, 1, 9}, {down, down, plus}, {4, 1, 0}},
        SettingsCase{"VerifyCountOffDecreasesTo9", {4, 1, 0}, {down, down, minus}, {4, 1, 9}},
        SettingsCase{"EnterIncreasesAnOption", {4, 1, 1}, {down, down, enter}, {4, 1, 2}},
        SettingsCase{"OtherKeysOnlyBeep",
                     {4, 1, 1},
                     {plainKey('x'), extendedKey(0x3B), plainKey('J'), extendedKey(0x49)},
                     {4, 1, 1},
                     4}),
    [](const ::testing::TestParamInfo<SettingsCase>& testCase) {
        // The name becomes part of the test's name, so it must be unique in its suite and consist
        // of letters, digits or underscores.
        return std::string(testCase.param.name);
    });

TEST(SelectionMenu, PassCountRedrawsTheUnverifiedPassesOnlyWhenItPullsThemDown) {
    // With the unverified passes below the new count, row 10 keeps what the
    // test put there.
    Menu menu(0, {4, 1, 1});
    menu.sim.onPoll = [](SimPlatform& s) {
        // Two keys waiting means the "+" has not been taken yet. The X goes on the last digit of
        // the unverified passes, columns 31 to 35, where any redraw of the number would overwrite
        // it.
        if (s.pendingKeys() == 2) {
            s.putCell(10, 35, 'X', 0x07);
        }
    };
    menu.run({plus, escape});
    EXPECT_EQ(menu.sim.cell(10, 35).character, 'X');
    expectCells(menu.sim, 9, 32, "    5", valueAttribute);
}

struct CursorCase {
    const char* name;
    int16_t disks;
    std::vector<KeyText> keys;
    std::vector<int16_t> rows;  // marker row before each key, and at the final Esc
};

void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuCursor : public ::testing::TestWithParam<CursorCase> {};

// The log gets one entry for each key and one for the Esc added here, so c.rows must be one longer
// than c.keys.
TEST_P(MenuCursor, MovesOverTheItems) {
    const CursorCase& c = GetParam();
    Menu menu(c.disks);
    std::vector<KeyText> keys = c.keys;
    keys.push_back(escape);
    menu.run(keys);
    // Must stop the test on a mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(menu.markerRows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(menu.markerRows[i], std::vector<int16_t>{c.rows[i]}) << "key " << i;
    }
    EXPECT_TRUE(menu.sim.tones().empty());
}

const KeyText home = extendedKey(key::home);
const KeyText end = extendedKey(key::end);
const KeyText tab = plainKey(key::tab);
const KeyText shiftTab = extendedKey(key::shiftTab);

// The options are on rows 9 to 11, Start on row 12 and the disks from row 14 on, three rows apart.
// Up and Down wrap around, and with no disk Start is the last item. TabAndShiftTab has one disk:
// two tabs go from 9 to 11, two steps back return to 9, and the third wraps to the disk on row 14.
INSTANTIATE_TEST_SUITE_P(
    SelectionMenu, MenuCursor,
    ::testing::Values(
        CursorCase{"TwoDisksUpFromTheFirstItemGoesToTheLastDisk", 2, {up}, {9, 17}},
        CursorCase{"TwoDisksDownFromTheLastDiskGoesToTheFirstItem", 2, {end, down}, {9, 17, 9}},
        CursorCase{"TwoDisksEndGoesToTheLastDisk", 2, {end}, {9, 17}},
        CursorCase{"TwoDisksDownThroughEveryItem",
                   2,
                   {down, down, down, down, down},
                   {9, 10, 11, 12, 14, 17}},
        CursorCase{"NoDiskEndGoesToStart", 0, {end}, {9, 12}},
        CursorCase{"NoDiskUpFromTheFirstItemGoesToStart", 0, {up}, {9, 12}},
        CursorCase{"NoDiskDownFromStartGoesToTheFirstItem", 0, {end, down}, {9, 12, 9}},
        CursorCase{"FourDisksLastDiskRow", 4, {end, up}, {9, 23, 20}},
        CursorCase{
            "TabAndShiftTab", 1, {tab, tab, shiftTab, shiftTab, shiftTab}, {9, 10, 11, 10, 9, 14}},
        CursorCase{"HomeGoesToTheFirstItem", 2, {end, home}, {9, 17, 9}}),
    [](const ::testing::TestParamInfo<CursorCase>& testCase) {
        return std::string(testCase.param.name);
    });

// More than four disks: the list shows the page of the disk the cursor is
// on, and PgDn and PgUp turn the pages with the cursor.
struct PageCase {
    const char* name;
    int16_t disks;
    std::vector<KeyText> keys;
    // Before each key, and at the final Esc: the marker's row and the page
    // mark of row 12 without its blanks ("" for none).
    std::vector<std::pair<int16_t, std::string>> shown;
    std::size_t beeps = 0;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class MenuPages : public ::testing::TestWithParam<PageCase> {};

const KeyText pageDown = extendedKey(key::pageDown);
const KeyText pageUp = extendedKey(key::pageUp);

TEST_P(MenuPages, FollowTheCursorAndTurnWithPgDnAndPgUp) {
    const PageCase& c = GetParam();
    Menu menu(c.disks);
    // The hook reads the page mark and the first drive at the very first poll, so the list has to
    // be on the screen before the menu opens.
    drawDiskList(menu.records.console, menu.records.diskTable, ListPage{});
    std::vector<std::pair<int16_t, std::string>> shown;
    menu.sim.onPoll = [&](SimPlatform& s) {
        if (s.pendingKeys() == 0) {
            return;
        }
        const std::vector<int16_t> rows = Menu::markedRows(s);
        // A failed ASSERT leaves only this hook call, not the test. The entry is then missing from
        // shown, and the comparison after the run fails as well.
        ASSERT_EQ(rows.size(), 1u);
        // Eight columns hold the longest mark here, "13-16/16"; shorter ones come with blanks in
        // front.
        std::string mark = s.textAt(12, 71, 8);
        // If the mark is all blanks the search finds nothing, and the whole string is erased to
        // give "".
        mark.erase(0, mark.find_first_not_of(' ') == std::string::npos
                          ? mark.size()
                          : mark.find_first_not_of(' '));
        shown.emplace_back(rows[0], mark);
        // The page's first place holds the disk the mark begins with.
        if (!mark.empty()) {
            // stoi stops at the hyphen, so "13-16/16" gives 13 and index 12. That is the digit C,
            // and the first row must show drive 8Ch.
            const int first = std::stoi(mark) - 1;
            const char digits[] = "0123456789ABCDEF";
            const std::string drive = {'8', digits[first], 'h'};
            EXPECT_EQ(s.textAt(14, 3, 3), drive) << mark;
        }
    };
    std::vector<KeyText> keys = c.keys;
    keys.push_back(escape);
    menu.run(keys);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(menu.sim.tones(), std::vector<SimTone>(c.beeps, beepTone));
}

// A page holds four disks, and the page shown changes only when the cursor enters a disk outside
// it; moving over the options keeps it. PgDn and PgUp keep the place on the page if it exists
// there: from the fourth place of page 1 with 6 disks, PgDn lands on row 17, since page 2 has only
// two. PgUp then stays on row 17, the place it came from on page 2. Where there is no page to turn
// to, the key beeps and the cursor stays.
INSTANTIATE_TEST_SUITE_P(
    SelectionMenu, MenuPages,
    ::testing::Values(PageCase{"DownPastTheLastDiskShownShowsTheNextPage",
                               6,
                               {down, down, down, down, down, down, down, down, down, up},
                               {{9, "1-4/6"},
                                {10, "1-4/6"},
                                {11, "1-4/6"},
                                {12, "1-4/6"},
                                {14, "1-4/6"},
                                {17, "1-4/6"},
                                {20, "1-4/6"},
                                {23, "1-4/6"},
                                {14, "5-6/6"},
                                {17, "5-6/6"},
                                {14, "5-6/6"}}},
                      PageCase{"UpBeforeTheFirstDiskShownShowsThePageBefore",
                               6,
                               {end, up, up},
                               {{9, "1-4/6"}, {17, "5-6/6"}, {14, "5-6/6"}, {23, "1-4/6"}}},
                      PageCase{"UpFromTheFirstItemShowsTheLastPageWhichTheItemsKeep",
                               16,
                               {up, down, down, down, down, down},
                               {{9, "1-4/16"},
                                {23, "13-16/16"},
                                {9, "13-16/16"},
                                {10, "13-16/16"},
                                {11, "13-16/16"},
                                {12, "13-16/16"},
                                {14, "1-4/16"}}},
                      PageCase{"PgDnAndPgUpKeepThePlaceOrTakeTheLastDisk",
                               6,
                               {down, down, down, down, down, pageDown, pageUp, down, down,
                                pageDown, pageUp},
                               {{9, "1-4/6"},
                                {10, "1-4/6"},
                                {11, "1-4/6"},
                                {12, "1-4/6"},
                                {14, "1-4/6"},
                                {17, "1-4/6"},
                                {17, "5-6/6"},
                                {17, "1-4/6"},
                                {20, "1-4/6"},
                                {23, "1-4/6"},
                                {17, "5-6/6"},
                                {17, "1-4/6"}}},
                      PageCase{"PgDnFromAnItemAboveTheListGoesToTheFirstDiskOfTheNextPage",
                               16,
                               {pageDown, pageDown, pageDown, pageDown, pageUp},
                               {{9, "1-4/16"},
                                {14, "5-8/16"},
                                {14, "9-12/16"},
                                {14, "13-16/16"},
                                {14, "13-16/16"},
                                {14, "9-12/16"}},
                               1},
                      PageCase{"NoPageBeforeTheFirstNorAfterTheLast",
                               6,
                               {pageUp, end, pageDown},
                               {{9, "1-4/6"}, {9, "1-4/6"}, {17, "5-6/6"}, {17, "5-6/6"}},
                               2},
                      PageCase{"FourDisksHaveNoPages",
                               4,
                               {pageDown, end, pageUp, pageDown},
                               {{9, ""}, {9, ""}, {23, ""}, {23, ""}, {23, ""}},
                               3}),
    [](const ::testing::TestParamInfo<PageCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(SelectionMenu, AChoiceOnAnotherPageIsMarkedOnItsOwnPage) {
    Menu menu(6);
    drawDiskList(menu.records.console, menu.records.diskTable, ListPage{});
    std::vector<std::string> marks;
    menu.sim.onPoll = [&](SimPlatform& s) {
        if (s.pendingKeys() == 1) {  // at the Esc
            // Rows 20 and 23 are read too because the second page has only two disks: what the
            // first page showed there must be gone.
            for (int16_t row : {14, 17, 20, 23}) {
                marks.push_back(s.textAt(row, 2, 4));
            }
        }
    };
    // Disk H (85h) chosen on the second page, then back to the first and
    // to the second again.
    menu.run({end, plainKey(key::space), pageUp, pageDown, escape});
    // Record 1 has the same place on the first page as record 5 on the second. It must stay
    // unselected, which shows that the choice goes by disk and not by screen row.
    EXPECT_FALSE(menu.records.diskTable.records[1].selected);
    EXPECT_TRUE(menu.records.diskTable.records[5].selected);
    EXPECT_EQ(marks, (std::vector<std::string>{"\xFA"
                                               "84h",
                                               "\xFB"
                                               "85h",
                                               "    ", "    "}));
    expectCells(menu.sim, 17, 2, "\xFB", selectedMarkAttribute);
    EXPECT_TRUE(menu.sim.tones().empty());
}

TEST(SelectionMenu, KeysTypedAheadAreTakenOneByOne) {
    Menu menu(1);
    menu.sim.onPoll = nullptr;
    // Every key is in the buffer before the menu opens.
    menu.push({down, down, down, plus, up, escape});
    std::vector<std::vector<int16_t>> rows;
    // This hook records each poll without looking at the buffer, so an extra wait between two keys
    // would add an entry.
    menu.sim.onPoll = [&](SimPlatform& s) { rows.push_back(Menu::markedRows(s)); };
    EXPECT_EQ(runSelectionMenu(menu.records.console, menu.records.settings, menu.records.diskTable),
              MenuOutcome::quit);
    // One entry per key. Row 12 comes twice because the "+" on Start only beeps and leaves the
    // cursor there; the last entry is the poll that takes the Esc.
    const std::vector<std::vector<int16_t>> expected = {{9}, {10}, {11}, {12}, {12}, {11}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(menu.sim.tones(), std::vector<SimTone>{beepTone});  // "+" on Start
}

TEST(SelectionMenu, EscEndsAtOnceAndLeavesLaterKeysWaiting) {
    Menu menu(1);
    const MenuOutcome outcome = menu.run({down, plus, escape, plus, enter});
    EXPECT_EQ(outcome, MenuOutcome::quit);
    // The second "+" and the Enter are still in the buffer. Only the first "+" acted, raising the
    // unverified passes from 1 to 2.
    EXPECT_EQ(menu.sim.pendingKeys(), 2u);
    expectSettings(menu.records.settings, {4, 2, 1});
}

struct ToggleCase {
    const char* name;
    KeyText keyPressed;
};

void PrintTo(const ToggleCase& c, std::ostream* out) {
    *out << c.name;
}

class DiskToggle : public ::testing::TestWithParam<ToggleCase> {};

// On a disk each change key does the same, whether it raises or lowers an option. The disk on row
// 17 gets the key once and ends selected; the one on row 14 gets it twice and ends as it began.
TEST_P(DiskToggle, EveryChangeKeyTogglesTheDisk) {
    Menu menu(2);
    const KeyText k = GetParam().keyPressed;
    menu.run({end, k, up, k, k, escape});
    EXPECT_FALSE(menu.records.diskTable.records[0].selected);  // toggled twice
    EXPECT_TRUE(menu.records.diskTable.records[1].selected);
    expectCells(menu.sim, 14, 2, "\xFA", unselectedMarkAttribute);
    expectCells(menu.sim, 17, 2, "\xFB", selectedMarkAttribute);
    expectSettings(menu.records.settings, defaultSettings);
    EXPECT_TRUE(menu.sim.tones().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SelectionMenu, DiskToggle,
    ::testing::Values(ToggleCase{"Enter", enter}, ToggleCase{"Space", plainKey(key::space)},
                      ToggleCase{"Plus", plus}, ToggleCase{"Right", extendedKey(key::right)},
                      ToggleCase{"Minus", minus}, ToggleCase{"Left", extendedKey(key::left)},
                      ToggleCase{"Backspace", plainKey(key::backspace)},
                      ToggleCase{"CtrlEnter", plainKey(key::ctrlEnter)}),
    [](const ::testing::TestParamInfo<ToggleCase>& testCase) {
        return std::string(testCase.param.name);
    });

// The accepted sector sizes run from 65 to 16384 bytes. The loop tries values outside that range,
// including zero and a negative one, against a neighbour at the upper limit; the last part tries
// the lower limit.
TEST(SelectionMenu, ADiskWithSectorsTheSweepsCannotMoveCannotBeSelected) {
    for (int16_t bytes : {0, 64, 32, -512, 16385, 32767}) {
        Menu menu(2);
        menu.records.diskTable.records[0].bytesPerSector = bytes;
        menu.records.diskTable.records[1].bytesPerSector = 16384;
        // Four times Down leads from row 9 to the first disk on row 14. Enter and "+" are both
        // refused there with a beep, which makes the two tones, and the Enter on the next disk
        // selects it.
        menu.run({down, down, down, down, enter, plus, down, enter, escape});
        EXPECT_FALSE(menu.records.diskTable.records[0].selected) << bytes;
        EXPECT_TRUE(menu.records.diskTable.records[1].selected) << bytes;
        EXPECT_EQ(menu.sim.tones(), std::vector<SimTone>(2, beepTone)) << bytes;
    }
    Menu smallest(1);
    smallest.records.diskTable.records[0].bytesPerSector = 65;
    smallest.run({end, enter, escape});
    EXPECT_TRUE(smallest.records.diskTable.records[0].selected);
}

// These are 63 bytes, the length the tests read from column 4 of row 7 to find the question or its
// absence.
const std::string startQuestionBytes =
    "Gew\x84hlte Festplatten werden komplett gel\x94scht. Sind Sie sicher?";

TEST(SelectionMenu, OnlyEnterRequestsTheStartAndOnlyWithADiskSelected) {
    // Disk C selected; every other change key on Start beeps without a question.
    Menu menu(1);
    menu.records.diskTable.records[0].selected = true;
    // Row 7 is where the question would appear, so it must be blank at every poll.
    menu.sim.onPoll = [](SimPlatform& s) { EXPECT_EQ(s.rowText(7), std::string(80, ' ')); };
    const MenuOutcome outcome = menu.run(
        {end, up, plus, extendedKey(key::right), plainKey(key::space), minus,
         extendedKey(key::left), plainKey(key::backspace), plainKey(key::ctrlEnter), escape});
    EXPECT_EQ(outcome, MenuOutcome::quit);
    // Seven change keys other than Enter were pressed on Start, and each one beeps.
    EXPECT_EQ(menu.sim.tones(), std::vector<SimTone>(7, beepTone));

    Menu none(2);
    none.sim.onPoll = menu.sim.onPoll;
    // From the second disk two steps up lead to Start. With no disk selected, Enter beeps instead
    // of asking.
    EXPECT_EQ(none.run({end, up, up, enter, escape}), MenuOutcome::quit);
    EXPECT_EQ(none.sim.tones(), std::vector<SimTone>{beepTone});
}

TEST(SelectionMenu, NeinToTheStartQuestionLeavesEverythingAsItWas) {
    // Enter counts as Nein because Nein is preset when the question opens.
    for (const KeyText& answer : {plainKey('n'), escape, enter}) {
        Menu menu(2, {7, 3, 2});
        menu.records.diskTable.records[1].selected = true;
        std::vector<std::string> questionRows;
        menu.sim.onPoll = [&](SimPlatform& s) {
            questionRows.push_back(s.textAt(7, 4, 63));
            // The four menu keys make polls 1 to 4, the question waits at poll 5, and the menu is
            // back at poll 6 with its marker on Start again.
            if (questionRows.size() == 5) {
                EXPECT_EQ(s.cell(7, 72).character, markerByte);  // Nein preset
                EXPECT_EQ(s.cell(9, 1).character, ' ');
                EXPECT_EQ(s.cell(12, 1).character, ' ');  // marker off while asking
            }
            if (questionRows.size() == 6) {
                expectCells(s, 12, 1, std::string(1, markerByte), markerAttribute);
            }
        };
        // The answer must come after the question has emptied the key buffer; pushed along with
        // the other keys it would be thrown away. The Esc behind it ends the menu once the
        // question is gone.
        menu.sim.typeAfterDiscard(std::string(answer.bytes, answer.length) + "\x1b");
        const MenuOutcome outcome = menu.run({down, down, down, enter});
        EXPECT_EQ(outcome, MenuOutcome::quit);
        // Stops here on a wrong count, because entries 4 and 5 are read next.
        ASSERT_EQ(questionRows.size(), 6u);
        EXPECT_EQ(questionRows[4], startQuestionBytes);
        EXPECT_EQ(questionRows[5], std::string(63, ' '));
        EXPECT_EQ(menu.sim.rowText(7), std::string(80, ' '));
        expectSettings(menu.records.settings, {7, 3, 2});
        EXPECT_FALSE(menu.records.diskTable.records[0].selected);
        EXPECT_TRUE(menu.records.diskTable.records[1].selected);
        EXPECT_TRUE(menu.sim.tones().empty());
    }
}

TEST(SelectionMenu, JaToTheStartQuestionStarts) {
    Menu menu(2);
    // Disk D chosen, disk C chosen and unchosen again, then Start.
    menu.sim.typeAfterDiscard("j+");
    const MenuOutcome outcome =
        menu.run({end, enter, up, plainKey(key::space), plainKey(key::space), up, enter});
    EXPECT_EQ(outcome, MenuOutcome::start);
    // The "+" after the answer is still waiting: once Ja is given, the menu returns without taking
    // another key.
    EXPECT_EQ(menu.sim.pendingKeys(), 1u);
    EXPECT_FALSE(menu.records.diskTable.records[0].selected);
    EXPECT_TRUE(menu.records.diskTable.records[1].selected);
    EXPECT_EQ(menu.sim.rowText(7), std::string(80, ' '));
    EXPECT_EQ(menu.sim.cell(12, 1).character, ' ');
    expectSettings(menu.records.settings, defaultSettings);
}

TEST(SelectionMenu, KeysTypedAheadOfTheStartQuestionStartNothing) {
    // "⏎j", "⏎ ⏎" and a paste's "Test 1⏎ 2⏎" as typed keys, on Start with
    // disk C chosen: the question drops what follows its Enter.
    for (const char* typed : {"\rj", "\r \r", "Test 1\r 2\r"}) {
        SCOPED_TRACE(typed);
        Menu menu(1);
        menu.records.diskTable.records[0].selected = true;
        // Brings the cursor over the only disk to Start, so the first Enter in the typed text
        // opens the question.
        menu.push({end, up});
        menu.sim.pushKeys(typed);
        // Then Esc, as a deliberate answer, and Esc again to leave.
        menu.sim.typeAfterDiscard("\x1b\x1b");
        EXPECT_EQ(menu.run({}), MenuOutcome::quit);
        // Exactly one discard shows that the question opened once. If the keys behind the Enter
        // were kept, the "j" of the first text would have answered Ja.
        EXPECT_EQ(menu.sim.discards(), 1);
        EXPECT_EQ(menu.sim.pendingKeys(), 0u);
        EXPECT_TRUE(menu.records.diskTable.records[0].selected);
    }
}

// Three disks on the sim machine, scanned as at a real start.
// Three disks, scanned and listed on the start screen as at start-up.
struct ScannedMachine {
    // The disks must be attached before the scan, and the scan must fill the table before the list
    // is drawn from it. The start screen comes first because the list is drawn into it.
    ScannedMachine() {
        sim.addDisk(diskC);
        sim.addDisk(diskD);
        sim.addDisk(diskE);
        records.settings = defaultSettings;
        drawStartScreen(records.console);
        const ScanBuffers buffers{sim.allocateConventional(driveParameterBytes),
                                  sim.allocateConventional(identifyBytes)};
        // The sim is passed twice since it fills two roles for the scan.
        scanDisks(sim, sim, buffers, records.diskTable);
        drawDiskList(records.console, records.diskTable, ListPage{});
    }

    // Members are destroyed in reverse order, so the disks outlive the sim they are added to, and
    // the sim outlives the console in records.
    SimDisk diskC{20000};
    SimDisk diskD{1000, 4096};
    SimDisk diskE{50400, 512, BiosMode::chsOnly};
    SimPlatform sim;
    MenuRecords records{sim};
};

TEST(SelectionMenu, ChoosesScannedDisksAndConfirmsTheStart) {
    ScannedMachine machine;
    SimPlatform& sim = machine.sim;
    MenuRecords& records = machine.records;
    ASSERT_EQ(records.diskTable.diskCount, 3);
    for (int16_t row : {14, 17, 20}) {
        expectCells(sim, row, 2, "\xFA", unselectedMarkAttribute);
    }

    std::string questionShown;
    sim.onPoll = [&](SimPlatform& s) {
        // The last poll that matches wins, so questionShown ends up with the row as it stood while
        // the question waited for the J.
        if (s.pendingKeys() == 1) {  // only the answer is left
            questionShown = s.textAt(7, 4, 73);
        }
    };
    // Disk E, then disk C, then up to Start and confirm.
    for (const KeyText& k : {end, enter, up, up, plainKey(key::space), up, enter}) {
        sim.pushKey(k);
    }
    sim.typeAfterDiscard("J");
    EXPECT_EQ(runSelectionMenu(records.console, records.settings, records.diskTable),
              MenuOutcome::start);

    // The question's 63 bytes and the answers' 10 make the 73 read above. The marker before Nein
    // thus falls on column 72.
    EXPECT_EQ(questionShown, startQuestionBytes + "  Ja \x10Nein");
    EXPECT_EQ(sim.rowText(7), std::string(80, ' '));
    expectShownSettings(sim, defaultSettings);
    expectCells(sim, 14, 2, "\xFB", selectedMarkAttribute);
    expectCells(sim, 17, 2, "\xFA", unselectedMarkAttribute);
    expectCells(sim, 20, 2, "\xFB", selectedMarkAttribute);
    EXPECT_TRUE(records.diskTable.records[0].selected);
    EXPECT_FALSE(records.diskTable.records[1].selected);
    EXPECT_TRUE(records.diskTable.records[2].selected);
    EXPECT_TRUE(sim.tones().empty());
    // Up to the confirmed start no access has been recorded on any disk, selected or not: the menu
    // only sets flags in the table.
    for (const SimDisk* disk : {&machine.diskC, &machine.diskD, &machine.diskE}) {
        EXPECT_TRUE(disk->accesses().empty());
    }
}

}  // namespace
