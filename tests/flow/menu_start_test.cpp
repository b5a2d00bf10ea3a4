// The menu's choice carried out by the program: leaving without a run,
// a run on the chosen disks only, and a stop while the menu waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "screen_expectations.h"

namespace {

// Unlike Enter and Tab, the arrow keys and Home go through extendedKey, so a test has to build
// each key with the matching helper.
const KeyText enter = plainKey(key::enter);
const KeyText up = extendedKey(key::up);
const KeyText down = extendedKey(key::down);
const KeyText home = extendedKey(key::home);
const KeyText tab = plainKey(key::tab);

// The umlauts are single code page 437 bytes, 0x84 for ä and 0x94 for ö, because the test compares
// screen bytes. That makes the question 63 bytes long, the length read back from row 7.
const std::string startQuestionBytes =
    "Gew\x84hlte Festplatten werden komplett gel\x94scht. Sind Sie sicher?";

// Members are built in the order they are declared, so the disks outlive the platform and the
// platform outlives the program that refers to it. The constructor body runs last: the disks join
// after Program exists, and their order C, D, E gives the record indexes 0, 1 and 2.
struct ScannedMachine {
    ScannedMachine() {
        sim.addDisk(diskC);
        sim.addDisk(diskD);
        sim.addDisk(diskE);
    }

    SimDisk diskC{20000};
    SimDisk diskD{1000, 4096};
    SimDisk diskE{50400, 512, BiosMode::chsOnly};
    SimPlatform sim;
    Program program{sim};
};

TEST(SelectionMenu, NeinThenEscLeavesTheProgramWithoutTouchingAnyDisk) {
    ScannedMachine machine;
    SimPlatform& sim = machine.sim;
    for (const KeyText& k : {tab, tab, tab, tab, plainKey(key::space), up, enter}) {
        sim.pushKey(k);
    }
    // "n" answers the start question, "+" and "-" each give a beep on Start, and Esc leaves the
    // menu. The disk stays selected afterwards, so the empty access lists show that choosing alone
    // reaches no disk.
    sim.typeAfterDiscard("n+-\x1b");
    EXPECT_TRUE(runProgram(machine.program).started);
    EXPECT_TRUE(machine.program.diskTable.records[0].selected);
    EXPECT_EQ(sim.pendingKeys(), 0u);
    // "+" and "-" on Start.
    EXPECT_EQ(sim.tones(), std::vector<SimTone>(2, beepTone));
    for (const SimDisk* disk : {&machine.diskC, &machine.diskD, &machine.diskE}) {
        EXPECT_TRUE(disk->accesses().empty());
        EXPECT_EQ(disk->resets(), 0);
    }
    expectCells(sim, 1, 1, "Kehrwerk-Werkzeug beendet.", 0x07);
}

TEST(SelectionMenu, AConfirmedStartRunsOnlyOnTheChosenDisks) {
    ScannedMachine machine;
    SimPlatform& sim = machine.sim;
    std::string questionShown;
    // The hook runs while the program polls. It copies the question only the first time it sees
    // it, and it adds an "n" only when no key is waiting, so repeated polls don't pile up answers.
    sim.onPoll = [&](SimPlatform& s) {
        if (questionShown.empty() && s.textAt(7, 4, 4) == "Gew\x84") {
            questionShown = s.textAt(7, 4, 63);
        }
        // The report question after the run is answered Nein.
        if (s.pendingKeys() == 0 && s.textAt(8, 11, 7) == "Vorgang") {
            s.pushKeys("n");
        }
    };
    // Disk D only.
    for (const KeyText& k : {home, up, up, enter, up, up, enter}) {
        sim.pushKey(k);
    }
    sim.typeAfterDiscard("j");
    EXPECT_TRUE(runProgram(machine.program).started);
    EXPECT_EQ(questionShown, startQuestionBytes);
    EXPECT_TRUE(machine.program.diskTable.records[1].selected);
    // A lower bound is enough here: one reset proves that the run reached disk D, however many
    // follow.
    EXPECT_GE(machine.diskD.resets(), 1);
    for (const SimDisk* disk : {&machine.diskC, &machine.diskE}) {
        EXPECT_FALSE(machine.program.diskTable.records[disk == &machine.diskC ? 0 : 2].selected);
        EXPECT_TRUE(disk->accesses().empty());
        EXPECT_EQ(disk->resets(), 0);
    }
    expectCells(sim, 1, 1, "Kehrwerk-Werkzeug beendet.", 0x07);
}

TEST(SelectionMenu, AStopRequestLeavesTheMenuAndAnswersTheStartQuestionNein) {
    struct Case {
        const char* name;
        std::vector<KeyText> keys;
        // The text on row 7 at which the stop comes, once the keys are taken.
        std::string shownOnRow7;
    };
    const Case cases[] = {
        {"in the menu", {}, ""},
        // Disk C chosen, then Enter on Start: the question opens.
        {"at the start question",
         {down, down, down, down, plainKey(key::space), up, enter},
         "Gew\x84hlte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannedMachine machine;
        SimPlatform& sim = machine.sim;
        // Waiting until no key is pending makes sure that the whole key list has been taken before
        // the stop arrives.
        sim.onPoll = [&](SimPlatform& s) {
            if (s.pendingKeys() == 0 && s.rowText(7).find(c.shownOnRow7) != std::string::npos) {
                s.requestStop();
            }
        };
        for (const KeyText& k : c.keys) {
            sim.pushKey(k);
        }
        const ProgramOutcome outcome = runProgram(machine.program);
        // A stop still counts as a started program, and only the erased flag tells that no disk
        // was erased.
        EXPECT_TRUE(outcome.started);
        EXPECT_FALSE(outcome.erased);
        EXPECT_TRUE(sim.tones().empty());
        for (const SimDisk* disk : {&machine.diskC, &machine.diskD, &machine.diskE}) {
            EXPECT_TRUE(disk->accesses().empty());
            EXPECT_EQ(disk->resets(), 0);
        }
        expectCells(sim, 1, 1, "Kehrwerk-Werkzeug beendet.", 0x07);
    }
}

}  // namespace
