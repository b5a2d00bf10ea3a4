/*
 * Checks how the program starts up, how it ends and which exit status it hands back. The screen
 * tests build a Program on a simulated PC, call startUp or the whole runProgram, and then read
 * cells, recorded BIOS calls, messages and files back from the simulator. The clock, the free
 * memory and the queued keys have to be set before that call, because the program takes them in
 * while it runs. The exit status test needs no platform: it passes hand-made outcomes to
 * exitStatusOf.
 */
#include "flow/main_flow.h"
#include "operator/start_screen.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "flow/program.h"
#include "platform/sim/sim_platform.h"

namespace {

// One run of cells sharing a single attribute; text that changes colour within a row needs one
// entry per colour. The bytes are code page bytes, one per cell, so an umlaut is a single escape
// and not a UTF-8 pair.
struct ExpectedText {
    int16_t row;
    int16_t column;
    std::string bytes;
    uint8_t attribute;
};

// The text is compared in one piece first, then the attribute cell by cell, so a wrong colour is
// reported with its own column while the trace names the start of the run.
void expectText(const SimPlatform& sim, const ExpectedText& expected) {
    SCOPED_TRACE("row " + std::to_string(expected.row) + ", column " +
                 std::to_string(expected.column));
    EXPECT_EQ(
        sim.textAt(expected.row, expected.column, static_cast<int16_t>(expected.bytes.size())),
        expected.bytes);
    for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
        EXPECT_EQ(sim.cell(expected.row, expected.column + static_cast<int16_t>(i)).attribute,
                  expected.attribute)
            << "column " << expected.column + i;
    }
}

// Matches on the interrupt, AX and BX alone; other registers of the recorded call are not
// compared.
bool videoCall(const SimBiosCall& call, uint16_t ax, uint16_t bx) {
    return call.interrupt == videoInterrupt && call.in.ax == ax && call.in.bx == bx;
}

TEST(StartUp, DrawsTheStartScreenWithItsColoursAndCodePageBytes) {
    SimPlatform sim;
    Program program(sim);
    ASSERT_TRUE(startUp(program));

    EXPECT_EQ(sim.textAt(1, 1, 13), "Kehrwerk V1.0");
    // Row 12 takes two entries because its attribute changes at column 3. The literal with \x81 is
    // split in two because a hex escape swallows every hex digit after it, and the "fe" of the
    // next word would be read as part of the number.
    const std::vector<ExpectedText> expected = {
        {3, 1, "Auswahl der Optionen mittels Pfeiltasten, Werte \x84ndern mit +/-", 0x07},
        {4, 1, "Falls die unten angezeigte Diskgr\x94sse nicht stimmt, bitte BIOS updaten", 0x0D},
        {5, 1, "oder die zu l\x94schende(n) Festplatte(n) an moderneres Mainboard anschliessen",
         0x0D},
        {9, 1, "  Anzahl Schreibvorg\x84nge total:", 0x07},
        {10, 1,
         "  davon zu Beginn ohne Pr\x81"
         "fen:",
         0x07},
        {11, 1, "  Anzahl Verifikationen pro Schreibvorgang:", 0x07},
        {12, 1, "  ", 0x07},
        {12, 3, " Start! ", 0xF4},
        {13, 3, "Disk      Modus       #Sektoren Byt./Sekt. C/H/S          Kapazit\x84t Firmware",
         0x05},
    };
    for (const ExpectedText& text : expected) {
        expectText(sim, text);
    }
    // These rows lie between the drawn ones and must stay blank; row 6 is where drawNoReportNote
    // writes.
    for (int16_t row : {2, 6, 7, 8}) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(sim.cell(1, 1).attribute, 0x07);
    EXPECT_EQ(program.settings.passCount, 4);
    EXPECT_EQ(program.settings.unverifiedPasses, 1);
    EXPECT_EQ(program.settings.verifyCount, 1);
    // With blinking on, text mode takes bit 7 of an attribute as blink; with it off, the bit
    // brightens the background. The 0xF4 of the Start field has that bit set, so its look depends
    // on this.
    EXPECT_FALSE(sim.screen().blinking());
    // The program asks for 80x25 colour text, then switches blinking off.
    ASSERT_GE(sim.biosCalls().size(), 2u);
    // The order counts: the mode is set first and blinking changed after it. The size assertion
    // above keeps both indexes in range.
    EXPECT_TRUE(videoCall(sim.biosCalls()[0], 0x0003, 0));
    EXPECT_TRUE(videoCall(sim.biosCalls()[1], 0x1003, 0x0000));
}

TEST(StartUp, SaysOnRowSixWhenThereIsNoPlaceForTheReport) {
    SimPlatform sim;
    Program program(sim);
    ASSERT_TRUE(startUp(program));
    // Drawn after startUp, as the start screen itself leaves row 6 empty.
    drawNoReportNote(program.console);
    const std::string note =
        "Kein Ort f\x81r die Protokolldatei: der Vorgang wird nicht protokolliert";
    expectText(sim, {6, 1, note, 0x0D});
    // The note is 69 bytes long, so 11 blanks must follow. It has to stay within 80 bytes, since
    // the subtraction is unsigned and would wrap.
    EXPECT_EQ(sim.rowText(6), note + std::string(80 - note.size(), ' '));
    for (int16_t row : {7, 8}) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << "row " << row;
    }
}

TEST(StartUp, SeedsTheRandomSourceFromTheClock) {
    SimPlatform sim;
    sim.setTime(9, 5, 7, 49);
    Program program(sim);
    ASSERT_TRUE(startUp(program));
    // Seconds since midnight with hundredths: 9 * 3600 + 5 * 60 + 7 = 32707, plus 0.49. A float of
    // this size has steps of about 0.002, so the hundredths survive.
    EXPECT_FLOAT_EQ(sim.programSeed(), 32707.49f);
}

TEST(StartUp, StopsWithAMessageWhenThePatternBankDoesNotFit) {
    SimPlatform sim;
    // A paragraph is 16 bytes, so 7 * 1024 of them make 114688 bytes, one buffer short of the
    // whole bank.
    sim.memory().limitFreeParagraphs(7 * 1024);  // seven 16 KiB buffers, not eight
    Program program(sim);
    EXPECT_FALSE(runProgram(program).started);
    ASSERT_EQ(sim.messages().size(), 1u);
    EXPECT_NE(sim.messages()[0].find("Arbeitsspeicher"), std::string::npos);
    // The screen was never touched.
    EXPECT_TRUE(sim.biosCalls().empty());
    EXPECT_EQ(sim.cell(1, 1).character, ' ');
}

TEST(Shutdown, RestoresBlinkingAndLeavesOnlyTheClosingMessage) {
    SimPlatform sim;
    Program program(sim);
    // Queued before the run, so the menu finds Escape waiting and is left without an erase.
    sim.pushKey(KeyText("\x1b"));
    const ProgramOutcome outcome = runProgram(program);
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.erased);

    EXPECT_TRUE(sim.screen().blinking());
    // Looking at the last call also proves that no BIOS call follows the one that turns blinking
    // on again.
    EXPECT_TRUE(videoCall(sim.biosCalls().back(), 0x1003, 0x0001));
    expectText(sim, {1, 1, "Kehrwerk-Werkzeug beendet.", 0x07});
    // The closing message fills columns 1 to 26; the other 54 complete the row of 80.
    EXPECT_EQ(sim.textAt(1, 27, 54), std::string(54, ' '));
    for (int16_t row = 2; row <= 25; ++row) {
        EXPECT_EQ(sim.rowText(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(sim.cell(row, 80).attribute, 0x07);
    }
    // Leaving the menu must neither sound a tone nor create a report file.
    EXPECT_TRUE(sim.tones().empty());
    EXPECT_TRUE(sim.files().empty());
}

// The table fixes the precedence, which does not follow the numbers: not started gives 1, then 4
// for an abort, 6 for a disk not erased, 3 for errors, 7 for sectors left, 5 for a missing report,
// and 0 if none applies.
TEST(ExitStatus, IsTheMostSeriousOfAbortDiskNotErasedErrorsSectorsLeftAndNoReport) {
    using O = ProgramOutcome;
    constexpr ReportOutcome notWritten = ReportOutcome::notWritten;
    // A run that took place with these facts, its report written unless
    // told otherwise.
    const auto ran = [](std::initializer_list<bool O::*> facts,
                        ReportOutcome report = ReportOutcome::written) {
        O o;
        o.started = true;
        o.erased = true;
        o.report = report;
        for (bool O::*fact : facts) {
            // Each fact is a pointer to a bool member, so a case names just the flags that differ
            // from a plain finished run.
            o.*fact = true;
        }
        return o;
    };
    const auto outcome = [](bool erased, bool aborted, bool errors, ReportOutcome report,
                            bool planRefused = false) {
        ProgramOutcome o;
        o.started = true;
        o.erased = erased;
        o.aborted = aborted;
        o.withErrors = errors;
        o.report = report;
        o.planRefused = planRefused;
        return o;
    };
    const struct {
        const char* name;
        ProgramOutcome outcome;
        int status;
    } cases[] = {
        {"not started", ProgramOutcome{}, 1},
        {"menu left", outcome(false, false, false, ReportOutcome::declined), 0},
        {"complete", outcome(true, false, false, ReportOutcome::written), 0},
        {"complete, report declined", outcome(true, false, false, ReportOutcome::declined), 0},
        {"errors", outcome(true, false, true, ReportOutcome::written), 3},
        {"aborted", outcome(true, true, false, ReportOutcome::written), 4},
        {"aborted with errors, no report", outcome(true, true, true, ReportOutcome::notWritten), 4},
        {"errors, no report", outcome(true, false, true, ReportOutcome::notWritten), 3},
        {"no report", outcome(true, false, false, ReportOutcome::notWritten), 5},
        {"plan refused", outcome(false, false, false, ReportOutcome::declined, true), 6},
        {"a disk vetoed at its first write",
         [] {
             // Here erased and diskNotErased are both true: the run took place, yet one disk was
             // left out, and that outweighs the written report.
             ProgramOutcome o;
             o.started = true;
             o.erased = true;
             o.diskNotErased = true;
             o.report = ReportOutcome::written;
             return o;
         }(),
         6},
        {"erase refused after Ja",
         [] {
             // The run started but erased stays false; the refusal alone must lift the status from
             // 0 to 6.
             ProgramOutcome o;
             o.started = true;
             o.eraseRefused = true;
             return o;
         }(),
         6},
        // What the machine's own program adds, and the order of them all.
        {"sectors left", ran({&O::sectorsLeft}), 7},
        {"sectors left, no report", ran({&O::sectorsLeft}, notWritten), 7},
        {"a DISK not offered", ran({&O::diskNotOffered}), 6},
        {"menu left, a DISK not offered", {.started = true, .diskNotOffered = true}, 6},
        {"a flush failed", ran({&O::flushFailed}), 3},
        {"aborted, a disk not erased", ran({&O::aborted, &O::diskNotErased}), 4},
        {"aborted, a flush failed", ran({&O::aborted, &O::flushFailed}), 4},
        {"a disk not erased, errors, sectors left, no report",
         ran({&O::diskNotErased, &O::withErrors, &O::sectorsLeft}, notWritten), 6},
        {"a DISK not offered, errors", ran({&O::diskNotOffered, &O::withErrors}), 6},
        {"errors, sectors left, no report", ran({&O::withErrors, &O::sectorsLeft}, notWritten), 3},
        {"a flush failed, sectors left", ran({&O::flushFailed, &O::sectorsLeft}), 3},
    };
    // A mismatch does not stop the loop, so each wrong case is reported under its name.
    for (const auto& c : cases) {
        EXPECT_EQ(exitStatusOf(c.outcome), c.status) << c.name;
    }
}

}  // namespace
