// Whole program runs on the sim platform, from start-up to exit, with
// scripted keys: what the disks hold afterwards, the screen at the end of
// the run, the tones and the report file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "operator/sweep_lines.h"
#include "platform/pc/faulty_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "report_lines.h"

namespace {

// The report file under the name the default plan gives it. Tests that set another path check that
// no file of this name appears.
const std::string logName = "KEHRWERK.LOG";
const std::string reportQuestion = "Vorgang in Protokolldatei KEHRWERK.LOG speichern?";
// The screen texts are bytes of the PC code page: 94h is ö and 84h is ä. Each letter is one byte,
// so size() is also the number of columns, which the padding in the tests relies on.
const std::string completeText = "Festplatten l\x94schen vollst\x84ndig beendet";
const std::string abortText = "L\x94schoperation durch Benutzer abgebrochen";
const std::string withErrorsText = "Festplatten l\x94schen mit Fehlern beendet";
const std::string incompleteText = "Festplatten l\x94schen unvollst\x84ndig beendet";

// Menu keys, all plain characters: Tab moves down, "-" decreases, Space
// toggles a disk, Enter on the Start field asks (runWithKeys answers Ja).
class MenuKeys {
  public:
    // Four fixed items come before the disks: three settings as items 0 to 2 and the Start field
    // as item 3. Disk 0 is therefore item 4, and a menu of three disks has 7 items.
    explicit MenuKeys(int diskCount) : items_(diskCount + 4) {}

    // Moves first, then types, so calls may come in whatever order a test needs. The object only
    // gathers keys; the test hands them over through start().
    MenuKeys& on(int item, const std::string& keys) {
        moveTo(item);
        keys_ += keys;
        return *this;
    }
    MenuKeys& choose(int d) { return on(4 + d, " "); }
    // Enter on item 3 must be the last key, as it leaves the menu. Call it once, after all
    // settings and disks.
    std::string start() {
        on(3, "\r");
        return keys_;
    }

  private:
    // Follows the cursor that the program's menu will have, from item 0, and wraps after the last
    // item because Tab only goes down. With 3 disks, going from disk 2 (item 6) to Start (item 3)
    // takes 4 Tabs: 0, 1, 2, 3. An item outside 0 to items_ - 1 would loop forever.
    void moveTo(int item) {
        while (cursor_ != item) {
            keys_ += '\t';
            cursor_ = (cursor_ + 1) % items_;
        }
    }
    int items_;
    int cursor_ = 0;
    std::string keys_;
};

// Keys typed when a text shows on a row, or the machine asked to end the
// program; the steps are taken in order.
struct Step {
    // Counted from 1, as rowText() takes it, unlike the index into Screen::rows.
    int16_t row;
    // Found anywhere in the row. An empty text would match at the first poll.
    std::string shows;
    // May be empty: the step then only records the screen, or only asks for the stop.
    std::string keys;
    bool stop = false;
};

// What the screen held when a step matched, one entry per step in the order of the steps. Both
// vectors start at 0, so screen row 3 is rows[2] and column 23 is row3Attributes[22].
struct Screen {
    std::vector<std::string> rows;
    std::vector<uint8_t> row3Attributes;
};

// Expected as the last tone once an attempt to write the report has failed.
const SimTone failureTone{500, 3.0f};

// Runs the program on a simulated machine. A test attaches disks, queues the steps it expects and
// then starts the run. The poll hook plays the steps and records the screens, which the test
// compares afterwards together with the disks, tones and files.
class EraseRun : public ::testing::Test {
  protected:
    EraseRun() {
        // Seed, date and time are fixed so that the random pass and the report come out the same
        // in each run. The report's head and tail both show 05.03.2024, 14:02:11.
        sim.fixSeed(11);
        sim.setDate(5, 3, 2024);
        sim.setTime(14, 2, 11);
        // Plays at most one step per poll, and only the next one in line. A text that shows before
        // its turn is passed over until the steps ahead of it are done.
        sim.onPoll = [this](SimPlatform& s) {
            // The bound is tested first, because steps[next] does not exist once all steps are
            // done.
            if (next >= steps.size() ||
                s.rowText(steps[next].row).find(steps[next].shows) == std::string::npos) {
                return;
            }
            // Copied before the keys are pushed, so the record shows the screen the keys answer
            // and not what they bring about.
            Screen screen;
            for (int16_t row = 1; row <= screenRows; ++row) {
                screen.rows.push_back(s.rowText(row));
            }
            for (int16_t column = 1; column <= screenColumns; ++column) {
                screen.row3Attributes.push_back(s.cell(3, column).attribute);
            }
            screens.push_back(screen);
            s.pushKeys(steps[next].keys);
            if (steps[next].stop) {
                s.requestStop();
            }
            ++next;
        };
    }

    // Makes a disk without connecting it to the machine, so that attachFaultyDisk() can put a
    // fault layer in between. The identity is the one diskDetails() expects in the report.
    SimDisk& addDisk(int64_t sectors, uint8_t fill) {
        SimDiskConfig config;
        config.sectorCount = sectors;
        config.fillByte = fill;
        config.identity = {"MUSTERPLATTE", "SN0000012345", "1.00"};
        // Held by pointer: the references given out here and to the simulator must stay valid when
        // the vector grows.
        disks.push_back(std::make_unique<SimDisk>(config));
        return *disks.back();
    }
    // The order of the calls sets the drive numbers: the first disk is 80h with letter C, the next
    // 81h with letter D.
    SimDisk& attachDisk(int64_t sectors, uint8_t fill) {
        SimDisk& disk = addDisk(sectors, fill);
        sim.addDisk(disk);
        return disk;
    }
    // The machine sees the fault layer, but the test gets the disk beneath it. So holdsOnly()
    // tells what really is on the medium, not what a faulty read would return.
    SimDisk& attachFaultyDisk(int64_t sectors, uint8_t fill, DiskFaults faults) {
        SimDisk& disk = addDisk(sectors, fill);
        faulty.push_back(std::make_unique<FaultyDisk>(disk, std::move(faults)));
        sim.addDisk(*faulty.back());
        return disk;
    }

    // The report question, answered with `keys`.
    void answerReport(const std::string& keys) { steps.push_back({8, reportQuestion, keys}); }

    // Runs the program once through the menu. All disks, faults and steps must be set up before,
    // as the run is over when this returns.
    void runWithKeys(const std::string& menuKeys, const ProgramPlan& plan = ProgramPlan{}) {
        sim.pushKeys(menuKeys);
        // The answer to the question that Start brings up. It is queued apart from the menu keys,
        // so menuKeys must not contain it.
        sim.typeAfterDiscard("j");
        outcome = runProgram(program, plan);
        // Without these two checks a question that was not asked, or keys that nobody read, would
        // pass unnoticed.
        EXPECT_EQ(next, steps.size()) << "not every scripted step came";
        EXPECT_EQ(sim.pendingKeys(), 0u);
    }

    // Indexing by name may enter an empty file where there is none. Tests that expect no file
    // therefore ask files().empty() or count() instead.
    std::string log() { return sim.files()[logName]; }

    std::vector<std::string> logLines() { return reportLines(log()); }

    // The end tune as the speaker got it.
    std::vector<int16_t> tuneFrequencies() const {
        std::vector<int16_t> result;
        // Entries of frequency 0 are dropped and the rest keep their order. Comparing the result
        // with the three notes of the tune also shows that no failure tone sounded.
        for (const SimTone& tone : sim.tones()) {
            if (tone.frequency != 0) {
                result.push_back(tone.frequency);
            }
        }
        return result;
    }

    void expectShutDown() {
        EXPECT_TRUE(outcome.started);
        // The text has 26 characters, and with 54 spaces fills all 80 columns, so anything left of
        // the run screen on row 1 would fail here.
        EXPECT_EQ(sim.rowText(1), "Kehrwerk-Werkzeug beendet." + std::string(54, ' '));
        EXPECT_TRUE(sim.screen().blinking());
    }

    SimPlatform sim;
    // Built on sim, so it has to be declared after it.
    Program program{sim};
    std::vector<std::unique_ptr<SimDisk>> disks;
    // Declared after disks so that the fault layers are destroyed before the disks they refer to.
    std::vector<std::unique_ptr<FaultyDisk>> faulty;
    std::vector<Step> steps;
    std::size_t next = 0;
    std::vector<Screen> screens;
    ProgramOutcome outcome;
};

// Ends the last line with CR LF too, as the report file does. Tests compare the whole file, so one
// missing line end fails them.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The report's head with the default settings, before its outcome line.
const std::vector<std::string> reportHead = {
    "========== Beginn 05.03.2024, 14:02:11Uhr =========",
    "Festplattenloeschung durchgefuehrt mit KEHRWERK.EXE V1.0",
    "",
    "Allgemeine Parameter:",
    "Anzahl Ueberschreibvorgaenge: 4 ",
    "davon ohne Pruefen nach Schreiben: 1 ",
    "Anzahl Verifikationen pro Schreibvorgang: 1 ",
};

// The expected block of one disk made by addDisk(). The geometry comes from the caller and can
// reach less than the size: 1/3/63 covers 189 of 200 sectors. The capacity can stay fixed because
// even 200 sectors are only 102400 bytes, which shows as 0.000 GB.
std::vector<std::string> diskDetails(const std::string& drive, char letter,
                                     const std::string& geometry, int sectors) {
    return {
        "",
        "Details Festplatte " + drive + "h (" + letter + ":\\)",
        "Hersteller/Modell: MUSTERPLATTE                            ",
        "Serienummer: SN0000012345          Firmware: 1.00    ",
        "BIOS-Adressierung: LBA30h C/H/S = " + geometry,
        "LBA-Groesse: " + std::to_string(sectors) + " Sektoren mit 512 Bytes",
        "Gesamtkapazitaet:     0.000 GB",
    };
}

// Puts the pieces one after another in the order given, so the arguments read like the report from
// top to bottom.
template <typename... Pieces>
std::vector<std::string> joined(const Pieces&... pieces) {
    std::vector<std::string> lines;
    (lines.insert(lines.end(), pieces.begin(), pieces.end()), ...);
    return lines;
}

// The number is that of the disks reported on, including one that was left out or only partly
// erased.
const std::vector<std::string> reportTail(int disks) {
    return {"", "Total " + std::to_string(disks) + " Festplatte(n) geloescht",
            "=========== Ende 05.03.2024, 14:02:11Uhr =========="};
}

const std::vector<std::string> complete = {"*** Festplattenloeschung komplett durchgefuehrt ***"};
const std::vector<std::string> noErrors = {"*** Gefundene Fehler: 0 "};

// Two chosen disks of three, disks C and E, with no error.
const std::string reportOfTwoDisks =
    crlf(joined(reportHead, complete, diskDetails("80", 'C', "1/3/63", 200), noErrors,
                diskDetails("82", 'E', "1/1/63", 90), noErrors, reportTail(2)));

// The default settings are 4 passes, of which 1 is unverified, and 1 verification per verified
// pass.
TEST_F(EraseRun, ADefaultRunErasesTheChosenDisksAndWritesTheReport) {
    SimDisk& first = attachDisk(200, 0x77);
    SimDisk& second = attachDisk(100, 0x55);
    SimDisk& third = attachDisk(90, 0x66);
    answerReport("\r");
    runWithKeys(MenuKeys(3).choose(0).choose(2).start());

    expectShutDown();
    EXPECT_TRUE(first.holdsOnly(0x00));
    EXPECT_TRUE(third.holdsOnly(0x00));
    EXPECT_TRUE(second.holdsOnly(0x55));
    // The unchanged content alone would not show a read, or a write of the same bytes.
    EXPECT_TRUE(second.accesses().empty());
    // The disk not chosen was given up when the run started.
    EXPECT_TRUE(second.released());
    EXPECT_FALSE(first.released());
    EXPECT_FALSE(third.released());
    // 4 write sweeps and 3 verification sweeps make 7, over 200 + 90 = 290 sectors.
    EXPECT_DOUBLE_EQ(program.progress.totalBytes, 7 * 290 * 512.0);
    // The work counted as done has reached the work planned, so the total display ends at 100
    // percent.
    EXPECT_DOUBLE_EQ(program.progress.bytesBase, program.progress.totalBytes);

    // At the report question: the outcome in the time display's colour.
    ASSERT_EQ(screens.size(), 1u);
    const Screen& end = screens[0];
    // From index 22, 57 characters are columns 23 to 79. The padding proves that the last sweep's
    // longer text was wiped.
    EXPECT_EQ(end.rows[2].substr(22, 57),
              completeText + std::string(57 - completeText.size(), ' '));
    for (int column = 23; column <= 79; ++column) {
        EXPECT_EQ(end.row3Attributes[column - 1], 0x0B) << column;
    }
    // The start screen's hints on rows 3 to 5 were blanked before the run.
    EXPECT_EQ(end.rows[2].substr(0, 2), "  ");
    EXPECT_EQ(end.rows[3][0], ' ');
    EXPECT_EQ(end.rows[4], std::string(80, ' '));
    // The tune, and no other tone.
    EXPECT_EQ(tuneFrequencies(), (std::vector<int16_t>{740, 880, 1175}));
    EXPECT_EQ(log(), reportOfTwoDisks);
    // After Ja, and again right before each disk's first write.
    EXPECT_EQ(sim.eraseQuestions(), (std::vector<uint8_t>{0x80, 0x82, 0x80, 0x82}));
    EXPECT_TRUE(outcome.erased);
    EXPECT_FALSE(outcome.eraseRefused);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_FALSE(outcome.withErrors);
    EXPECT_EQ(outcome.report, ReportOutcome::written);
}

TEST_F(EraseRun, AChosenDiskTheMachineRefusesAfterJaStopsTheWholeRunBeforeAnyAccess) {
    SimDisk& first = attachDisk(200, 0x77);
    SimDisk& second = attachDisk(100, 0x55);
    SimDisk& third = attachDisk(90, 0x66);
    sim.vetoErase(0x80);
    // No report step is queued: a run refused here has to end without that question.
    runWithKeys(MenuKeys(3).choose(0).choose(2).start());

    expectShutDown();
    EXPECT_TRUE(outcome.eraseRefused);
    EXPECT_FALSE(outcome.erased);
    // Every chosen disk was asked about, the refused one first; the one not
    // chosen was not.
    EXPECT_EQ(sim.eraseQuestions(), (std::vector<uint8_t>{0x80, 0x82}));
    // Not only writes are ruled out: a reset or flush would already touch a disk that somebody
    // else may be using.
    for (const SimDisk* disk : {&first, &second, &third}) {
        EXPECT_TRUE(disk->accesses().empty());
        EXPECT_EQ(disk->resets(), 0);
        EXPECT_TRUE(disk->flushes().empty());
    }
    EXPECT_TRUE(first.holdsOnly(0x77));
    EXPECT_TRUE(third.holdsOnly(0x66));
    // Neither tune nor report, since both belong to a run that did start erasing.
    EXPECT_TRUE(sim.tones().empty());
    EXPECT_TRUE(sim.files().empty());
}

// One after another, or at once on a machine that starts runs apart.
class DiskLeftOut : public EraseRun, public ::testing::WithParamInterface<bool> {};

// Both parameter values share all expectations below, so sweeping together must not change the
// questions, the report or the outcome.
TEST_P(DiskLeftOut, ADiskTakenUpBeforeItsFirstWriteIsNotTouchedAndTheRunGoesOn) {
    SimDisk& first = attachDisk(200, 0x77);
    SimDisk& second = attachDisk(100, 0x55);
    // It passes the check after Ja; by its first write someone has it.
    sim.vetoErase(0x81, DiskVeto::inUse, 2);
    ProgramPlan plan;
    if (GetParam()) {
        // The plan alone is not enough for runs at once; the disk service must accept several at a
        // time as well.
        sim.diskService().setMaxInFlight(maxRunsInFlight);
        sweepDisksTogether(plan);
    }
    answerReport("\r");
    runWithKeys(MenuKeys(2).choose(0).choose(1).start(), plan);

    expectShutDown();
    EXPECT_EQ(sim.eraseQuestions(), (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81}));
    EXPECT_TRUE(first.holdsOnly(0x00));
    EXPECT_TRUE(second.holdsOnly(0x55));
    EXPECT_TRUE(second.accesses().empty());
    EXPECT_TRUE(second.flushes().empty());
    EXPECT_TRUE(second.released());
    // The run's bytes are those of the one disk erased.
    EXPECT_DOUBLE_EQ(program.progress.totalBytes, 7 * 200 * 512.0);
    EXPECT_DOUBLE_EQ(program.progress.bytesBase, program.progress.totalBytes);

    // Not "vollständig": in colour 12 on 0.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].rows[2].substr(22, 57),
              incompleteText + std::string(57 - incompleteText.size(), ' '));
    for (int column = 23; column <= 79; ++column) {
        EXPECT_EQ(screens[0].row3Attributes[column - 1], 0x0C) << column;
    }
    const std::vector<std::string> partial = {
        "*** Festplattenloeschung nur teilweise durchgefuehrt ***"};
    const std::vector<std::string> notErased = {
        "*** Nicht geloescht: Festplatte anderweitig belegt"};
    // The disk left out keeps its details and its error count of 0. Only the extra line between
    // them tells that it was not erased.
    EXPECT_EQ(log(), crlf(joined(reportHead, partial, diskDetails("80", 'C', "1/3/63", 200),
                                 noErrors, diskDetails("81", 'D', "1/1/63", 100), notErased,
                                 noErrors, reportTail(2))));
    EXPECT_TRUE(outcome.erased);
    EXPECT_TRUE(outcome.diskNotErased);
    EXPECT_FALSE(outcome.eraseRefused);
    // One disk left out is enough for this status, although the other was erased completely.
    EXPECT_EQ(exitStatusOf(outcome), exit_status::refusedDisk);
}

// Bool() gives false, the disks in turn, and true, the disks together.
INSTANTIATE_TEST_SUITE_P(InTurnOrTogether, DiskLeftOut, ::testing::Bool());

TEST_F(EraseRun, AnAbortedRunReportsWhereItStopped) {
    SimDisk& disk = attachDisk(200, 0x77);
    // Esc asks to abort and j confirms. The text appears only in pass 2, so pass 1 is complete by
    // then.
    steps.push_back({3, "Schreiben (rand) 2/4", "\x1bj"});
    answerReport("\r");
    runWithKeys(MenuKeys(1).choose(0).start());

    expectShutDown();
    // Pass 1 wrote FFh everywhere; pass 2 got as far as blocks 0, 1 and 2.
    EXPECT_TRUE(disk.holdsOnly(0xFF, 96, 104));
    // Neither the fill of pass 1 nor the first content is left throughout the first 96 sectors, so
    // random data did reach them.
    EXPECT_FALSE(disk.holdsOnly(0xFF, 0, 96));
    EXPECT_FALSE(disk.holdsOnly(0x77, 0, 96));
    // A block has 32 sectors, so 200 sectors take 7 writes: six whole blocks and a tail of 8.
    // Three more writes in pass 2 cover sectors 0 to 95, and the report names 96 as the position.
    EXPECT_EQ(disk.accesses().size(), 7u + 3u);
    EXPECT_TRUE(outcome.aborted);

    ASSERT_EQ(screens.size(), 2u);
    const Screen& end = screens[1];
    EXPECT_EQ(end.rows[2].substr(22, 57), abortText + std::string(57 - abortText.size(), ' '));
    for (int column = 23; column <= 79; ++column) {
        EXPECT_EQ(end.row3Attributes[column - 1], 0x0E) << column;
    }
    EXPECT_EQ(tuneFrequencies(), (std::vector<int16_t>{740, 880, 1175}));
    const std::vector<std::string> partial = {
        "*** Festplattenloeschung nur teilweise durchgefuehrt ***",
        "Abbruch bei Operation: Schreiben (rand) 2/4 auf Disk 80h LBA-Pos.= 96 ",
    };
    EXPECT_EQ(log(), crlf(joined(reportHead, partial, diskDetails("80", 'C', "1/3/63", 200),
                                 noErrors, reportTail(1))));
}

TEST_F(EraseRun, AStopRequestEndsTheRunAndAppendsTheReportUnasked) {
    attachDisk(200, 0x77);
    // Presses no key: the machine's request alone has to end the run, without the question that
    // Esc brings up.
    steps.push_back({3, "Schreiben (rand) 2/4", "", true});
    runWithKeys(MenuKeys(1).choose(0).start());

    expectShutDown();
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(outcome.report, ReportOutcome::written);
    // No question was asked: the last step was the stop.
    EXPECT_EQ(sim.pendingKeys(), 0u);
    // The report's head has 7 lines, so index 7 is the outcome line and index 8 the place where
    // the run stopped.
    EXPECT_EQ(logLines()[7], "*** Festplattenloeschung nur teilweise durchgefuehrt ***");
    EXPECT_EQ(logLines()[8],
              "Abbruch bei Operation: Schreiben (rand) 2/4 auf Disk 80h LBA-Pos.= 96 ");
}

TEST_F(EraseRun, ErrorsOfAFaultyDiskAreCountedShownAndReported) {
    // A write that always fails in block 1, and read-back data altered in
    // the tail block.
    SimDisk& faultyDisk =
        attachFaultyDisk(100, 0x77, DiskFaults{.failWrite = {{40, 40}}, .corrupt = {{98, 98}}});
    SimDisk& sound = attachDisk(100, 0x77);
    answerReport("j");
    runWithKeys(MenuKeys(2).choose(0).choose(1).start());

    expectShutDown();
    // Sector 40 never took a write; everything else is zero, the rest of its
    // block too.
    EXPECT_TRUE(faultyDisk.holdsOnly(0x00, 0, 40));
    // Still the first content: no pass got through to this sector.
    EXPECT_TRUE(faultyDisk.holdsOnly(0x77, 40, 1));
    // Includes sector 98. Its fault alters only what is read back, so the medium itself holds the
    // zeros that were written.
    EXPECT_TRUE(faultyDisk.holdsOnly(0x00, 41, 59));
    EXPECT_TRUE(sound.holdsOnly(0x00));

    // Each pass: the failed write; each verified pass: the block that was
    // never written and the altered tail.
    const std::vector<std::string> errors = {
        "*** Gefundene Fehler: 10 ", "Fehler @LBA-Pos. 32 ", "Fehler @LBA-Pos. 32 ",
        "Fehler @LBA-Pos. 32 ",      "Fehler @LBA-Pos. 96 ", "Fehler @LBA-Pos. 32 ",
        "Fehler @LBA-Pos. 32 ",      "Fehler @LBA-Pos. 96 ", "Fehler @LBA-Pos. 32 ",
        "Fehler @LBA-Pos. 32 ",      "Fehler @LBA-Pos. 96 ",
    };
    const std::vector<std::string> withErrors = {
        "*** Festplattenloeschung mit Fehlern durchgefuehrt ***"};
    EXPECT_EQ(log(),
              crlf(joined(reportHead, withErrors, diskDetails("80", 'C', "1/1/63", 100), errors,
                          diskDetails("81", 'D', "1/1/63", 100), noErrors, reportTail(2))));
    ASSERT_EQ(screens.size(), 1u);
    // Not "vollständig": in colour 12 on 0.
    EXPECT_EQ(screens[0].rows[2].substr(22, 57),
              withErrorsText + std::string(57 - withErrorsText.size(), ' '));
    for (int column = 23; column <= 79; ++column) {
        EXPECT_EQ(screens[0].row3Attributes[column - 1], 0x0C) << column;
    }
    EXPECT_TRUE(outcome.withErrors);
    EXPECT_FALSE(outcome.aborted);
    // The row of the first disk shows the count and the last error. That is the tail block, named
    // by its first sector 96 and not by the altered sector 98.
    EXPECT_EQ(screens[0].rows[15].substr(1, 53),
              "Anz. Fehler:         10 @Pos: 000000000096 VerifyErr ");
    // Three rows further down is the second disk's error row, which stays empty without errors.
    EXPECT_EQ(screens[0].rows[18].substr(1, 12), std::string(12, ' '));
}

// Hidden sectors have to be told twice: on the screen while the user can still say no, and in the
// report as not erased.
TEST_F(EraseRun, HiddenSectorsAreWarnedOfBeforeTheRunReportedAndLeftHidden) {
    SimDiskConfig config;
    config.sectorCount = 100;
    config.fillByte = 0x77;
    config.identity = {"MUSTERPLATTE", "SN0000012345", "1.00"};
    // The first number counts sectors hidden by HPA, the second those hidden by DCO.
    config.hidden = {500, 0};
    disks.push_back(std::make_unique<SimDisk>(config));
    SimDisk& chosen = *disks.back();
    // Its writes fail in block 1, so that its error row is used.
    faulty.push_back(std::make_unique<FaultyDisk>(chosen, DiskFaults{.failWrite = {{40, 40}}}));
    sim.addDisk(*faulty.back());
    config.hidden = {0, 40};
    disks.push_back(std::make_unique<SimDisk>(config));
    SimDisk& left = *disks.back();
    sim.addDisk(left);
    // Only records the screen at the question; runWithKeys() supplies the answer.
    steps.push_back({7, "Sind Sie sicher?", ""});
    answerReport("\r");
    runWithKeys(MenuKeys(2).choose(0).start());

    expectShutDown();
    EXPECT_TRUE(chosen.holdsOnly(0x00, 0, 40));
    EXPECT_TRUE(chosen.holdsOnly(0x00, 41, 59));
    EXPECT_TRUE(left.accesses().empty());
    ASSERT_EQ(screens.size(), 2u);
    const std::string notErased = " verborgen, werden nicht gel\x94scht";
    const std::string hpaNote = "Achtung: 500 Sektoren von HPA" + notErased;
    const std::string dcoNote = "Achtung: 40 Sektoren von DCO" + notErased;
    EXPECT_EQ(screens[0].rows[15], " " + hpaNote + std::string(79 - hpaNote.size(), ' '));
    EXPECT_EQ(screens[0].rows[18], " " + dcoNote + std::string(79 - dcoNote.size(), ' '));
    // In the run the rows hold only the run's messages.
    EXPECT_EQ(screens[1].rows[15].substr(1, 12), "Anz. Fehler:");
    // The warning has 62 characters and so covers index 1 to 62, while the error text ends at 53.
    // Unless the row is blanked first, the end of the warning would remain behind the error text.
    EXPECT_EQ(screens[1].rows[15].substr(54), std::string(26, ' '));
    EXPECT_EQ(screens[1].rows[18], std::string(80, ' '));

    const std::vector<std::string> lines = logLines();
    const auto size =
        std::find(lines.begin(), lines.end(), "LBA-Groesse: 100 Sektoren mit 512 Bytes");
    ASSERT_NE(size, lines.end());
    // The next line is read below, so it has to exist as well. The check before it must come
    // first, since end() + 1 is not valid.
    ASSERT_NE(size + 1, lines.end());
    EXPECT_EQ(*(size + 1), "Achtung: 500 Sektoren von HPA verborgen, wurden nicht geloescht");
    // Exactly one warning: the disk that was not chosen has hidden sectors too, but the report
    // leaves it out.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Achtung", 0) == 0; }),
              1);
}

TEST_F(EraseRun, ADiskFullReportIsCutBackAndRetriedInFull) {
    attachDisk(200, 0x77);
    attachDisk(100, 0x55);
    attachDisk(90, 0x66);
    // The medium is full after three lines, for the rest of the attempt.
    const int reportLines =
        static_cast<int>(std::count(reportOfTwoDisks.begin(), reportOfTwoDisks.end(), '\n'));
    // The report has 27 lines, each ended by one line feed. The fault lets 3 appends through and
    // fails the other 24, so it is used up when the retry starts.
    sim.addFileFault({SimFileOperation::append, file_error::diskFull, 3, reportLines - 3});
    answerReport("\r");
    steps.push_back({8, "E/A-Fehler 61. Wiederholen?", "\r"});
    runWithKeys(MenuKeys(3).choose(0).choose(2).start());

    expectShutDown();
    // The three lines of the failed attempt are gone.
    EXPECT_EQ(log(), reportOfTwoDisks);
    EXPECT_EQ(outcome.report, ReportOutcome::written);
    const std::vector<SimTone> tones = sim.tones();
    ASSERT_FALSE(tones.empty());
    // The failure tone comes after the end tune, because the report is written last.
    EXPECT_EQ(tones.back(), failureTone);
}

TEST_F(EraseRun, AFailedOpenIsRetriedAndContinuesTheFileAtItsEndOfFileMark) {
    attachDisk(200, 0x77);
    attachDisk(100, 0x55);
    attachDisk(90, 0x66);
    // 1Ah is the old end-of-file mark. New text must replace it, or programs that stop at the mark
    // would not see the new report.
    sim.files()[logName] = "alter Bericht\r\n\x1A";
    sim.addFileFault({SimFileOperation::open, file_error::permissionDenied});
    answerReport("\r");
    steps.push_back({8, "E/A-Fehler 52. Wiederholen?", "j"});
    runWithKeys(MenuKeys(3).choose(0).choose(2).start());

    expectShutDown();
    EXPECT_EQ(log(), "alter Bericht\r\n" + reportOfTwoDisks);
}

TEST_F(EraseRun, NeinToTheRetryKeepsThePartialReport) {
    attachDisk(200, 0x77);
    attachDisk(100, 0x55);
    attachDisk(90, 0x66);
    // All lines are already in the file when closing fails, so the content is complete.
    sim.addFileFault({SimFileOperation::close, file_error::deviceFault});
    answerReport("\r");
    steps.push_back({8, "E/A-Fehler 25. Wiederholen?", "n"});
    runWithKeys(MenuKeys(3).choose(0).choose(2).start());

    expectShutDown();
    EXPECT_EQ(log(), reportOfTwoDisks);
    EXPECT_FALSE(sim.fileOpen());
    // The outcome still counts as not written: a file whose close failed is not taken as saved,
    // whatever it holds.
    EXPECT_EQ(outcome.report, ReportOutcome::notWritten);
}

// Where there is no place for the report, the start screen says so before
// the menu, and after the run no report is offered, none written, and the
// run counts as complete.
TEST_F(EraseRun, WithoutAPlaceForTheReportTheStartScreenSaysSoAndNoneIsOffered) {
    SimDisk& disk = attachDisk(50, 0x77);
    // Row 6 of the start screen; no answer is needed, and no report step follows.
    steps.push_back({6, "Kein Ort f\x81r die Protokolldatei", ""});
    ProgramPlan plan;
    plan.report.path = nullptr;
    runWithKeys(MenuKeys(1).choose(0).start(), plan);

    expectShutDown();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].rows[5].substr(0, 20), "Kein Ort f\x81r die Pro");
    EXPECT_TRUE(disk.holdsOnly(0x00));
    EXPECT_TRUE(sim.files().empty());
    EXPECT_EQ(outcome.report, ReportOutcome::noPlace);
    EXPECT_EQ(exitStatusOf(outcome), exit_status::complete);
}

TEST_F(EraseRun, NeinToTheReportCreatesNoFile) {
    SimDisk& disk = attachDisk(50, 0x77);
    answerReport("n");
    runWithKeys(MenuKeys(1).choose(0).start());
    expectShutDown();
    EXPECT_TRUE(disk.holdsOnly(0x00));
    EXPECT_TRUE(sim.files().empty());
}

TEST_F(EraseRun, WithoutVerificationTheRunOnlyWrites) {
    SimDisk& disk = attachDisk(100, 0x77);
    answerReport("n");
    // Item 2 is the number of verifications, here taken from 1 down to 0.
    runWithKeys(MenuKeys(1).on(2, "-").choose(0).start());
    EXPECT_EQ(program.settings.verifyCount, 0);
    EXPECT_DOUBLE_EQ(program.progress.totalBytes, 4 * 100 * 512.0);
    EXPECT_DOUBLE_EQ(program.progress.bytesBase, program.progress.totalBytes);
    // This loop would also pass with no access at all. The zeros checked after it prove that the
    // writes took place.
    for (const SimDiskAccess& access : disk.accesses()) {
        EXPECT_EQ(access.kind, SimDiskAccess::Kind::write);
    }
    EXPECT_TRUE(disk.holdsOnly(0x00));
}

TEST_F(EraseRun, TheLargestSettingsMakeAThousandSweepsOfWork) {
    SimDisk& disk = attachDisk(200, 0x77);
    // Stops the run in its first sweep, as a thousand of them would only cost time. The settings
    // and the planned total are fixed by then.
    steps.push_back({3, "Schreiben (FFh) 1/100", "\x1bj"});
    answerReport("n");
    // 4 down to 1, which pulls the unverified passes down to 0, then 100;
    // one verification down to 0, then 9.
    runWithKeys(MenuKeys(1).on(0, "----").on(2, "--").choose(0).start());
    EXPECT_EQ(program.settings.passCount, 100);
    EXPECT_EQ(program.settings.unverifiedPasses, 0);
    EXPECT_EQ(program.settings.verifyCount, 9);
    // 100 passes of one write and 9 verifications each are 100 * (1 + 9) = 1000 sweeps.
    EXPECT_DOUBLE_EQ(program.progress.totalBytes, 1000 * 200 * 512.0);
    EXPECT_EQ(disk.accesses().size(), 3u);
}

}  // namespace

namespace {

// Makes a plan that runs without the menu. The settings are given as passes, unverified passes and
// verifications. The drives are copied without a bound check, so there must be no more of them
// than plan.drives holds.
ProgramPlan unattendedPlan(std::vector<uint8_t> drives, EraseSettings settings) {
    ProgramPlan plan;
    plan.unattended = true;
    plan.settings = settings;
    for (uint8_t drive : drives) {
        plan.drives[plan.driveCount++] = drive;
    }
    return plan;
}

}  // namespace

TEST_F(EraseRun, AnUnattendedPlanErasesItsDrivesWithItsSettingsWithoutAQuestion) {
    SimDisk& first = attachDisk(200, 0x77);
    SimDisk& second = attachDisk(100, 0x55);
    SimDisk& third = attachDisk(90, 0x66);
    // The run screen while the first sweep goes on: the plan's settings and
    // disks as the menu would have shown them.
    steps.push_back({3, "Schreiben (FFh) 1/2", ""});
    ProgramPlan plan = unattendedPlan({0x82, 0x80}, {2, 0, 3});
    plan.report.path = "/logs/run.log";
    plan.report.shownName = "run.log";
    // Started directly, since runWithKeys() would queue menu keys that nobody reads. The check for
    // steps that did not come is therefore made here.
    outcome = runProgram(program, plan);

    expectShutDown();
    EXPECT_EQ(next, steps.size());
    EXPECT_TRUE(first.holdsOnly(0x00));
    EXPECT_TRUE(third.holdsOnly(0x00));
    EXPECT_TRUE(second.holdsOnly(0x55));
    EXPECT_TRUE(second.accesses().empty());
    EXPECT_TRUE(second.released());
    // Two passes, both verified three times.
    EXPECT_DOUBLE_EQ(program.progress.totalBytes, 8 * 290 * 512.0);
    ASSERT_EQ(screens.size(), 1u);
    const Screen& run = screens[0];
    EXPECT_EQ(run.rows[8].substr(31, 5), "    2");
    EXPECT_EQ(run.rows[9].substr(30, 5), "    0");
    EXPECT_EQ(run.rows[10].substr(43, 5), "    3");
    // Each disk takes three rows, with its mark in the second column: FBh for a chosen disk, FAh
    // for one that is not. The order of the drives in the plan does not matter here.
    EXPECT_EQ(run.rows[13][1], '\xFB');
    EXPECT_EQ(run.rows[16][1], '\xFA');
    EXPECT_EQ(run.rows[19][1], '\xFB');

    EXPECT_TRUE(sim.lines().empty());
    EXPECT_EQ(outcome.report, ReportOutcome::written);
    // Asked with count(), as indexing would itself enter the file.
    EXPECT_FALSE(sim.files().count(logName));
    const std::vector<std::string> report = reportLines(sim.files()["/logs/run.log"]);
    ASSERT_GE(report.size(), 8u);
    EXPECT_EQ(report[4], "Anzahl Ueberschreibvorgaenge: 2 ");
    EXPECT_EQ(report[5], "davon ohne Pruefen nach Schreiben: 0 ");
    EXPECT_EQ(report[6], "Anzahl Verifikationen pro Schreibvorgang: 3 ");
    EXPECT_EQ(report[7], "*** Festplattenloeschung komplett durchgefuehrt ***");
    EXPECT_EQ(exitStatusOf(outcome), exit_status::complete);
}

TEST_F(EraseRun, AnUnattendedPlanSweepsSixDisksAtOnceAndReportsEach) {
    // 85h the largest: the furthest behind while the others are at work.
    std::vector<SimDisk*> six;
    for (int d = 0; d < 6; ++d) {
        // Sizes of 200 to 240 sectors and one of 2000, so that 85h is still at work when the other
        // five are done.
        six.push_back(&attachDisk(d == 5 ? 2000 : 200 + d * 10, 0x77));
    }
    // The run screen at the first hand-over of all six, and once the last
    // of them works alone.
    steps.push_back({3, "auf 6 Disks", ""});
    steps.push_back({3, "auf Disk 85h", ""});
    ProgramPlan plan = unattendedPlan({0x80, 0x81, 0x82, 0x83, 0x84, 0x85}, {1, 0, 1});
    sim.diskService().setMaxInFlight(2);
    sweepDisksTogether(plan);
    outcome = runProgram(program, plan);

    expectShutDown();
    EXPECT_EQ(exitStatusOf(outcome), exit_status::complete);
    for (const SimDisk* disk : six) {
        EXPECT_TRUE(disk->holdsOnly(0x00));
    }
    ASSERT_EQ(screens.size(), 2u);
    for (const Screen& screen : screens) {
        // The list has room for three disks but shows only the fifth and sixth, with the third
        // place blank. It stands there in both screens, so the slowest disk stays in view.
        EXPECT_EQ(screen.rows[11].substr(70, 8), "   5-6/6");
        // The literal is split after FBh because a hex escape takes in all hex digits that follow,
        // here the 84 of the drive number.
        EXPECT_EQ(screen.rows[13].substr(1, 10),
                  "\xFB"
                  "84h (G:\\)");
        EXPECT_EQ(screen.rows[16].substr(1, 10),
                  "\xFB"
                  "85h (H:\\)");
        EXPECT_EQ(screen.rows[19], std::string(80, ' '));
    }
    const std::vector<std::string> report = logLines();
    for (const char* drive :
         {"80h (C:\\)", "81h (D:\\)", "82h (E:\\)", "83h (F:\\)", "84h (G:\\)", "85h (H:\\)"}) {
        EXPECT_EQ(
            std::count(report.begin(), report.end(), std::string("Details Festplatte ") + drive), 1)
            << drive;
    }
    // The last line is the one with the end time, so the total is the one before it.
    EXPECT_EQ(report[report.size() - 2], "Total 6 Festplatte(n) geloescht");
}

TEST_F(EraseRun, WithoutAScreenTheRunIsShownInLinesOnePerSweep) {
    SimDisk& disk = attachDisk(200, 0x77);
    ProgramPlan plan = unattendedPlan({0x80}, {2, 1, 1});
    const DiskPathText paths[maxDisks] = {"/dev/sdb"};
    // The plan keeps only a pointer to this object, so it must live until runProgram() returns.
    SweepLines lines(program.console, program.clock, paths);
    plan.lines = &lines;
    outcome = runProgram(program, plan);

    expectShutDown();
    EXPECT_TRUE(disk.holdsOnly(0x00));
    // The clock stands still, so no speed can be measured: each sweep's
    // line waits for its end, and its speed is 0.
    const std::vector<std::string> expected = {
        "Schreiben (FFh) 1/2 auf Disk 80h (/dev/sdb): 100.00 %, gesamt 33.33 %, 0.000 MB/s",
        "Schreiben (00h) 2/2 auf Disk 80h (/dev/sdb): 100.00 %, gesamt 66.67 %, 0.000 MB/s",
        "Pr\x81"
        "fen 1/1 nach Schr. 2/2 (00h) auf Disk 80h (/dev/sdb): 100.00 %, gesamt 100.00 %, 0.000 "
        "MB/s",
        completeText,
    };
    // Two writes and one verification are three sweeps, hence totals of 33.33, 66.67 and 100
    // percent. The outcome text follows as a line of its own.
    EXPECT_EQ(sim.lines(), expected);
    EXPECT_EQ(outcome.report, ReportOutcome::written);
    EXPECT_EQ(reportLines(log())[7], "*** Festplattenloeschung komplett durchgefuehrt ***");
}

// Each plan has to be refused as a whole. In the first case 80h does exist, but it must not be
// erased while 81h is missing.
TEST(UnattendedPlan, APlanThatCannotBeFollowedWritesNothing) {
    const struct {
        const char* name;
        ProgramPlan plan;
        bool machineRefuses = false;
    } cases[] = {
        {"a drive the scan did not find", unattendedPlan({0x80, 0x81}, defaultSettings)},
        {"no drive", unattendedPlan({}, defaultSettings)},
        {"no pass", unattendedPlan({0x80}, {0, 0, 1})},
        {"every pass unverified", unattendedPlan({0x80}, {2, 2, 1})},
        {"ten verifications", unattendedPlan({0x80}, {2, 1, 10})},
        {"the machine refuses the disk now", unattendedPlan({0x80}, defaultSettings), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine and disk for each case, so that a veto or a write cannot carry over to the
        // next.
        SimPlatform sim;
        SimDiskConfig config;
        config.sectorCount = 200;
        config.fillByte = 0x77;
        SimDisk disk(config);
        sim.addDisk(disk);
        if (c.machineRefuses) {
            sim.vetoErase(0x80);
        }
        Program program(sim);
        const ProgramOutcome outcome = runProgram(program, c.plan);
        EXPECT_TRUE(outcome.started);
        // A plan that is wrong in itself and a machine that refuses are told apart in the outcome,
        // but share one exit status.
        EXPECT_EQ(outcome.planRefused, !c.machineRefuses);
        EXPECT_EQ(outcome.eraseRefused, c.machineRefuses);
        EXPECT_FALSE(outcome.erased);
        EXPECT_EQ(exitStatusOf(outcome), exit_status::refusedDisk);
        // Reads are allowed, writes are not.
        for (const SimDiskAccess& access : disk.accesses()) {
            EXPECT_NE(access.kind, SimDiskAccess::Kind::write);
        }
        EXPECT_TRUE(disk.holdsOnly(0x77));
        EXPECT_TRUE(sim.files().empty());
        EXPECT_TRUE(sim.tones().empty());
        EXPECT_EQ(sim.rowText(1), "Kehrwerk-Werkzeug beendet." + std::string(54, ' '));
    }
}

TEST(SectorsLeft, ARunThatLeftSectorsOfAnErasedDiskUnreachedEndsWith7) {
    const struct {
        const char* name;
        // Of disk 80h; 81h keeps none.
        HiddenSectors hidden;
        // With chsOnly the run reaches only what the geometry covers: 2016 of 2048 sectors, so 32
        // stay as they were even though none is hidden.
        BiosMode mode;
        std::vector<uint8_t> drives;
        // Lets 80h pass the check at the start and refuses it at its first write, so that only 81h
        // is erased.
        bool vetoedAtFirstWrite;
        // Written as numbers, so that a change of the constants callers may rely on shows up here.
        // Where a disk was left out, 6 takes the place of 7.
        int status;
    } cases[] = {
        {"hidden by HPA", {100, 0}, BiosMode::extended, {0x80, 0x81}, false, 7},
        {"hidden by DCO", {0, 5}, BiosMode::extended, {0x80}, false, 7},
        // 2048 sectors, of which the geometry's two cylinders reach 2016.
        {"beyond the BIOS's reach", {}, BiosMode::chsOnly, {0x80}, false, 7},
        {"on a disk not chosen", {100, 0}, BiosMode::chsOnly, {0x81}, false, 0},
        {"on a disk not erased", {100, 0}, BiosMode::extended, {0x80, 0x81}, true, 6},
        {"none", {}, BiosMode::extended, {0x80, 0x81}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlatform sim;
        SimDiskConfig config;
        config.hidden = c.hidden;
        config.mode = c.mode;
        SimDisk keeping(config);
        SimDisk plain;
        sim.addDisk(keeping);
        sim.addDisk(plain);
        if (c.vetoedAtFirstWrite) {
            sim.vetoErase(0x80, DiskVeto::inUse, 2);
        }
        Program program(sim);
        // One pass without verification is enough, as only the reach of the run matters here.
        const ProgramOutcome outcome = runProgram(program, unattendedPlan(c.drives, {1, 0, 0}));
        // Holds in all cases: even with the veto, 81h is still erased.
        EXPECT_TRUE(outcome.erased);
        // Sectors count as left only on a disk that was erased. Those on a disk not chosen or left
        // out do not set the flag.
        EXPECT_EQ(outcome.sectorsLeft, c.status == exit_status::sectorsLeft);
        EXPECT_EQ(exitStatusOf(outcome), c.status);
    }
}
