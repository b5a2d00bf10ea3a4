/*
 * Checks the German text report that is written to a log file after an erase run, together with
 * the console dialogue that offers it. The tests alter one example run, queue the operator's keys
 * and call the fixture's offer(), which goes through question, writing and retries in a single
 * call, so keys and file faults must be in place beforehand. While the dialogue polls for a key, a
 * hook on the simulated platform copies the question row. Afterwards the tests compare file
 * content, tones and recorded questions with what they expect. File content carries over between
 * offers within one test, because a report is appended to what is already there.
 */
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "operator/report_questions.h"
#include "platform/sim/sim_platform.h"
#include "report_lines.h"

namespace {

const std::string logName = "KEHRWERK.LOG";
// Expected once for each failed attempt to write the report, so the number of recorded tones also
// tells how many attempts failed.
constexpr SimTone failureTone{500, 3.0f};

// The run of the report example: default settings, drive 80h, aborted in
// the write sweep of pass 2, two errors.
struct ExampleRun {
    ExampleRun() {
        settings = defaultSettings;
        run.startTimestamp = "05.03.2024, 14:02:11Uhr";
        run.endTimestamp = "05.03.2024, 14:09:47Uhr";
        run.outcome.aborted = true;
        // Read by position: write pass 2 of 4 with random data, no verification (0 of 0), drive
        // 80h. The abort line renders this as "Schreiben (rand) 2/4 auf Disk 80h".
        run.outcome.operation = {SweepKind::write, 2, 4, Pattern::random, 0, 0, 0x80};
        run.outcome.position = 480096;
        table.diskCount = 1;
        DiskRecord& disk = table.records[0];
        disk.selected = true;
        disk.driveNumber = 0x80;
        disk.usesLba = true;
        // With 512 bytes per sector this is 512000000 bytes. Divided by 1073741824 (2 to the power
        // of 30) it gives the 0.477 GB of the report, so its GB are binary ones.
        disk.sectorCount = 1000000;
        disk.bytesPerSector = 512;
        // The three identification texts keep their padding: 40, 20 and 8 characters. The report
        // prints them untrimmed, so the spaces here must match those in exampleLines.
        disk.modelText = "MUSTERPLATTE 80                         ";
        disk.serialText = "        SN0000012345";
        disk.firmwareText = "1.00    ";
        disk.hasExtensions = true;
        disk.extensionsVersion = 0x30;
        disk.cylinders = 1023;
        disk.heads = 16;
        disk.sectorsPerTrack = 63;
        disk.errorCount = 2;
        disk.errorPositions[0] = 96;
        disk.errorPositions[1] = 4096;
    }

    RunRecord run;
    EraseSettings settings;
    DiskTable table;
};

// Several tests address these 22 lines by index, so adding or moving one means adjusting them: 7
// is the result line, 8 the abort line, 10 to 18 the disk's details, 15 the total capacity, 20 the
// disk count and 21 the end line.
const std::vector<std::string> exampleLines = {
    "========== Beginn 05.03.2024, 14:02:11Uhr =========",
    "Festplattenloeschung durchgefuehrt mit KEHRWERK.EXE V1.0",
    "",
    "Allgemeine Parameter:",
    "Anzahl Ueberschreibvorgaenge: 4 ",
    "davon ohne Pruefen nach Schreiben: 1 ",
    "Anzahl Verifikationen pro Schreibvorgang: 1 ",
    "*** Festplattenloeschung nur teilweise durchgefuehrt ***",
    "Abbruch bei Operation: Schreiben (rand) 2/4 auf Disk 80h LBA-Pos.= 480096 ",
    "",
    "Details Festplatte 80h (C:\\)",
    "Hersteller/Modell: MUSTERPLATTE 80                         ",
    "Serienummer:         SN0000012345  Firmware: 1.00    ",
    "BIOS-Adressierung: LBA30h C/H/S = 1023/16/63",
    "LBA-Groesse: 1000000 Sektoren mit 512 Bytes",
    "Gesamtkapazitaet:     0.477 GB",
    "*** Gefundene Fehler: 2 ",
    "Fehler @LBA-Pos. 96 ",
    "Fehler @LBA-Pos. 4096 ",
    "",
    "Total 1 Festplatte(n) geloescht",
    "=========== Ende 05.03.2024, 14:09:47Uhr ==========",
};

// Puts CR LF after the last line too, because a whole report ends with a line end. This is the
// reverse of reportLines().
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The order of the members matters: console is built on sim, and run and table are references into
// example, so each must follow what it uses. A change made through run or table is therefore seen
// by the next offer().
struct ReportFixture : ::testing::Test {
    SimPlatform sim;
    Console console{sim};
    ExampleRun example;
    RunRecord& run = example.run;
    DiskTable& table = example.table;
    // What row 8 showed at each poll for an answer.
    std::vector<std::string> questions;

    // The report of the run offered as the main flow offers it.
    ReportOutcome offer(ReportMode mode = ReportMode::ask, const ReportPlace& place = {}) {
        // A new report is built for each call, so changes a test made to the run, the disks or the
        // place since the last offer take effect.
        RunReport report(sim, place.path, run, example.settings, table);
        return offerReport(console, report, mode, place);
    }

    void SetUp() override {
        sim.onPoll = [this](SimPlatform& s) {
            const std::string row = s.rowText(8);
            // The hook can run many times while one question is waiting. Only a change of the row
            // is recorded, so the size of questions counts the different rows in sequence, not the
            // polls.
            if (questions.empty() || questions.back() != row) {
                questions.push_back(row);
            }
        };
    }

    std::string log() { return sim.files()[logName]; }
    std::vector<std::string> logLines() { return reportLines(log()); }
};

// Builds the whole 80 column row expected for a question. For the 27 characters of "E/A-Fehler 52.
// Wiederholen?" the anchor is 13 + 36 = 49: the question fills indexes 21 to 47, the marker is at
// 49, "Ja" starts at 50 and "Nein" ends at 57. Questions of up to 70 characters fit; a longer one
// would make the start index wrap below zero.
std::string centredQuestion(const std::string& question, char marker) {
    // Ja is marked: the marker stands just before "Ja".
    const std::size_t anchor = question.size() / 2 + 36;
    std::string row(80, ' ');
    row.replace(anchor - question.size() - 1, question.size(), question);
    row.replace(anchor - 1, 10, "  Ja  Nein");
    row[anchor] = marker;
    return row;
}

TEST_F(ReportFixture, WritesTheExampleReportByteForByte) {
    // Enter takes the marked answer, which is Ja, so it works here like the "j" used in other
    // tests.
    sim.pushKeys("\r");
    offer();
    EXPECT_EQ(log(), joinLines(exampleLines));
    EXPECT_FALSE(sim.fileOpen());
    EXPECT_TRUE(sim.tones().empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              centredQuestion("Vorgang in Protokolldatei KEHRWERK.LOG speichern?", '\x10'));
    // Once answered, the question must be gone from its row.
    EXPECT_EQ(sim.rowText(8), std::string(80, ' '));
}

TEST_F(ReportFixture, SectorsThatNoRunReachedAreNamedAfterTheSize) {
    const struct {
        HiddenSectors hidden;
        int64_t beyondBios;
        // The hidden pair holds the HPA count first, then the DCO count. If both are set, they
        // share one line with their sum: twice maxHiddenSectors is 562949953421312, far beyond 32
        // bits. Sectors the BIOS does not reach get a line of their own after it, and a count of 1
        // switches to the singular wording.
        std::vector<std::string> lines;
    } cases[] = {
        {{12345, 0}, 0, {"Achtung: 12345 Sektoren von HPA verborgen, wurden nicht geloescht"}},
        {{0, 7}, 0, {"Achtung: 7 Sektoren von DCO verborgen, wurden nicht geloescht"}},
        {{0, 1}, 0, {"Achtung: 1 Sektor von DCO verborgen, wurde nicht geloescht"}},
        {{maxHiddenSectors, maxHiddenSectors},
         0,
         {"Achtung: 562949953421312 Sektoren von HPA+DCO verborgen, wurden nicht geloescht"}},
        {{}, 39, {"Achtung: 39 Sektoren vom BIOS nicht erreicht, wurden nicht geloescht"}},
        {{12345, 0},
         1,
         {"Achtung: 12345 Sektoren von HPA verborgen, wurden nicht geloescht",
          "Achtung: 1 Sektor vom BIOS nicht erreicht, wurde nicht geloescht"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        // Without this the next report would be appended to that of the previous case, and the
        // comparison would see both.
        sim.files().clear();
        table.records[0].hidden = c.hidden;
        table.records[0].beyondBios = c.beyondBios;
        sim.pushKeys("\r");
        offer();
        std::vector<std::string> expected = exampleLines;
        // Index 15 is the capacity line, so the warnings are expected between "LBA-Groesse" and
        // "Gesamtkapazitaet".
        expected.insert(expected.begin() + 15, c.lines.begin(), c.lines.end());
        EXPECT_EQ(logLines(), expected);
    }
}

TEST_F(ReportFixture, ADiskNotErasedAtItsFirstWriteSaysWhyAndLeavesTheRunPartial) {
    const std::pair<DiskVeto, std::string> cases[] = {
        {DiskVeto::inUse, "*** Nicht geloescht: Festplatte anderweitig belegt"},
        {DiskVeto::replaced, "*** Nicht geloescht: Festplatte ausgetauscht"},
    };
    // A complete run: the example's disk with its errors, and a second one
    // that was left out.
    run.outcome.aborted = false;
    table.diskCount = 2;
    // Copied before the changes below, so the second disk shares model, size and geometry with the
    // first and its lines can be taken from exampleLines.
    table.records[1] = table.records[0];
    table.records[1].driveNumber = 0x81;
    table.records[1].errorCount = 0;
    for (const auto& [veto, line] : cases) {
        SCOPED_TRACE(line);
        sim.files().clear();
        table.records[1].notErased = veto;
        sim.pushKeys("j");
        offer();
        std::vector<std::string> expected(exampleLines.begin(), exampleLines.begin() + 8);
        expected.insert(expected.end(), exampleLines.begin() + 9, exampleLines.begin() + 19);
        expected.insert(expected.end(), {"", "Details Festplatte 81h (D:\\)"});
        // Indexes 11 to 15 run from the model to the capacity. The reason for leaving the disk out
        // follows them and comes before its error count.
        expected.insert(expected.end(), exampleLines.begin() + 11, exampleLines.begin() + 16);
        expected.insert(expected.end(), {line, "*** Gefundene Fehler: 0 ", "",
                                         "Total 2 Festplatte(n) geloescht", exampleLines[21]});
        EXPECT_EQ(logLines(), expected);
    }
}

TEST_F(ReportFixture, NeinWritesNothingAndCreatesNoFile) {
    sim.pushKeys("n");
    offer();
    // Looks at the file list itself rather than at log(), since an empty text would not tell a
    // missing file from an empty one.
    EXPECT_TRUE(sim.files().empty());
    EXPECT_TRUE(sim.tones().empty());
}

TEST_F(ReportFixture, ACompleteRunHasNoAbortLineAndSaysWhetherItHadErrors) {
    run.outcome.aborted = false;
    run.outcome.operation = SweepOperation();
    sim.pushKeys("j");
    offer();
    std::vector<std::string> expected = exampleLines;
    expected[7] = "*** Festplattenloeschung mit Fehlern durchgefuehrt ***";
    // The abort line disappears altogether, so the blank line before the disk details moves up to
    // index 8.
    expected.erase(expected.begin() + 8);
    EXPECT_EQ(logLines(), expected);

    // Errors on a disk that was not chosen do not count.
    sim.files().clear();
    table.diskCount = 2;
    // The copy must come before the first disk's count is cleared, so that the disk not chosen
    // still carries two errors. If those counted, the result line would say "mit Fehlern".
    table.records[1] = table.records[0];
    table.records[1].selected = false;
    table.records[0].errorCount = 0;
    sim.pushKeys("j");
    offer();
    EXPECT_EQ(logLines()[7], "*** Festplattenloeschung komplett durchgefuehrt ***");
    EXPECT_EQ(logLines()[8], "");
}

TEST_F(ReportFixture, AnAbortedVerifyKeepsTheCodePageByteOfItsOperation) {
    run.outcome.operation = {SweepKind::verify, 2, 4, Pattern::random, 1, 1, 0x80};
    run.outcome.position = 1000000;
    sim.pushKeys("j");
    offer();
    // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
    // and the "fe" of "fen" would become part of it. The byte 81h is the u umlaut in code pages
    // 437 and 850.
    EXPECT_EQ(logLines()[8],
              "Abbruch bei Operation: Pr\x81"
              "fen 1/1 nach Schr. 2/4 (rand) auf Disk 80h "
              "LBA-Pos.= 1000000 ");
}

std::vector<std::string> errorLinesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        // rfind with start position 0 can match only at the beginning of the line, so this is a
        // prefix test. The "..." line must match as a whole.
        if (line.rfind("Fehler @", 0) == 0 || line == "..." ||
            line.rfind("*** Gefundene", 0) == 0) {
            result.push_back(line);
        }
    }
    return result;
}

// Ten slots hold the positions: the first five errors stay, and later ones take turns in the other
// five. Up to ten errors are listed without a gap; from eleven on, a "..." line separates the two
// groups, even when only one error was lost.
TEST_F(ReportFixture, ListsTheFirstAndLastFiveOfMoreThanTenErrors) {
    struct Case {
        int32_t errors;
        std::vector<int64_t> listed;  // 0: the "..." line
    };
    const std::vector<Case> cases = {
        {0, {}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, {1, 2, 3, 4, 5, 0, 7, 8, 9, 10, 11}},
        {17, {1, 2, 3, 4, 5, 0, 13, 14, 15, 16, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        sim.files().clear();
        DiskRecord& disk = table.records[0];
        disk.errorCount = c.errors;
        // Error e (from 1) recorded at sector 1000 e, in the slot its number gives.
        for (int32_t n = 0; n < c.errors; ++n) {
            // Errors 1 to 10 fill slots 0 to 9. Error 11 (n = 10) goes to slot 5 and replaces
            // error 6. With 17 errors, 16 and 17 end up in slots 5 and 6 while 13 to 15 remain in
            // 7 to 9, so the list has to start at slot 7 to run from oldest to newest.
            disk.errorPositions[n < 10 ? n : 5 + n % 5] = 1000 * (n + 1);
        }
        sim.pushKeys("j");
        offer();
        std::vector<std::string> expected = {"*** Gefundene Fehler: " + std::to_string(c.errors) +
                                             " "};
        for (int64_t e : c.listed) {
            expected.push_back(e == 0 ? "..."
                                      : "Fehler @LBA-Pos. " + std::to_string(1000 * e) + " ");
        }
        EXPECT_EQ(errorLinesOf(logLines()), expected);
    }
}

TEST_F(ReportFixture, ACountPast31BitsListsItsLastFiveOldestFirst) {
    DiskRecord& disk = table.records[0];
    // The count is 2147483651, which leaves 1 when divided by 5, hence slot 5 + 1 = 6. Cut to 32
    // bits with sign it would be negative and give neither this number nor this slot.
    disk.errorCount = (int64_t{1} << 31) + 3;  // the oldest of the last five is in slot 6
    for (int16_t slot = 0; slot < errorSlots; ++slot) {
        disk.errorPositions[slot] = 5000 + slot;
    }
    sim.pushKeys("j");
    offer();
    std::vector<std::string> expected = {"*** Gefundene Fehler: 2147483651 "};
    // Slots in the order they must be listed: the first five, the gap, then from 6 round to 5.
    // Here -1 stands for the "..." line, because 0 is a real slot.
    for (int16_t slot : {0, 1, 2, 3, 4, -1, 6, 7, 8, 9, 5}) {
        expected.push_back(slot < 0 ? "..."
                                    : "Fehler @LBA-Pos. " + std::to_string(5000 + slot) + " ");
    }
    EXPECT_EQ(errorLinesOf(logLines()), expected);
}

TEST_F(ReportFixture, DetailsOnlyTheSelectedDisksWithTheirLetters) {
    table.diskCount = 3;
    DiskRecord& first = table.records[0];
    first.errorCount = 0;
    table.records[1] = first;
    table.records[1].selected = false;
    table.records[1].driveNumber = 0x81;
    table.records[2] = first;
    // The letter follows the drive number, not the position among the chosen disks: 82h is the
    // second disk in the report but still gets E, as 80h is C.
    table.records[2].driveNumber = 0x82;
    // 312581808 sectors of 512 bytes come to 149.051 GB. The wider number takes up leading spaces,
    // so the capacities stay right-aligned.
    table.records[2].sectorCount = 312581808;
    sim.pushKeys("j");
    offer();
    const std::vector<std::string> lines = logLines();
    std::vector<std::string> details;
    for (const std::string& line : lines) {
        if (line.rfind("Details", 0) == 0 || line.rfind("LBA-Groesse", 0) == 0 ||
            line.rfind("Gesamt", 0) == 0 || line.rfind("Total", 0) == 0) {
            details.push_back(line);
        }
    }
    EXPECT_EQ(details, (std::vector<std::string>{
                           "Details Festplatte 80h (C:\\)",
                           "LBA-Groesse: 1000000 Sektoren mit 512 Bytes",
                           "Gesamtkapazitaet:     0.477 GB",
                           "Details Festplatte 82h (E:\\)",
                           "LBA-Groesse: 312581808 Sektoren mit 512 Bytes",
                           "Gesamtkapazitaet:   149.051 GB",
                           "Total 2 Festplatte(n) geloescht",
                       }));
}

TEST_F(ReportFixture, AFailedOpenEndsWith52AndLeavesTheFileAlone) {
    sim.files()[logName] = "earlier report\r\n";
    sim.addFileFault({SimFileOperation::open, file_error::permissionDenied});
    // Enter accepts the report, and "n" then declines the retry after the failed opening.
    sim.pushKeys("\rn");
    offer();
    EXPECT_EQ(log(), "earlier report\r\n");
    EXPECT_EQ(sim.tones(), std::vector<SimTone>{failureTone});
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], centredQuestion("E/A-Fehler 52. Wiederholen?", '\x10'));
}

TEST_F(ReportFixture, ARetryAfterDiskFullLeavesOneWholeReport) {
    sim.files()[logName] = "earlier report\r\n";
    // The medium fills up at line 6 and stays full for the rest of the attempt.
    const int linesOfReport = static_cast<int>(exampleLines.size());
    // Five lines go through and the remaining 22 - 5 = 17 fail. The retry can succeed only if the
    // first attempt has used up all 17 faults, so an attempt must go on through its remaining
    // lines after a failure.
    sim.addFileFault({SimFileOperation::append, file_error::diskFull, 5, linesOfReport - 5});
    sim.pushKeys("\r\r");
    EXPECT_EQ(offer(), ReportOutcome::written);
    // The five lines of the failed attempt were cut off again.
    EXPECT_EQ(log(), "earlier report\r\n" + joinLines(exampleLines));
    EXPECT_EQ(sim.tones(), std::vector<SimTone>{failureTone});
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], centredQuestion("E/A-Fehler 61. Wiederholen?", '\x10'));
    EXPECT_FALSE(sim.fileOpen());
}

TEST_F(ReportFixture, AFailedFlushOnCloseIsAFailureAndIsRetried) {
    // All lines have been accepted by then; the error appears only at closing. The attempt must
    // still count as failed, with number 57, and be offered again.
    sim.addFileFault({SimFileOperation::close, file_error::ioError});
    sim.pushKeys("jj");
    offer();
    // The retry writes over the report whose flush failed.
    EXPECT_EQ(log(), joinLines(exampleLines));
    EXPECT_EQ(sim.tones(), std::vector<SimTone>{failureTone});
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], centredQuestion("E/A-Fehler 57. Wiederholen?", '\x10'));
}

TEST_F(ReportFixture, NeinToTheRetryEndsAfterOneAttempt) {
    sim.addFileFault({SimFileOperation::append, file_error::mediaError, 0, -1});
    sim.pushKeys("jn");
    offer();
    EXPECT_EQ(log(), "");
    EXPECT_EQ(sim.tones(), std::vector<SimTone>{failureTone});
    EXPECT_EQ(questions.back(), centredQuestion("E/A-Fehler 72. Wiederholen?", '\x10'));
    // Both keys were used, one for each question, and no further question followed the Nein.
    EXPECT_EQ(sim.pendingKeys(), 0u);
}

TEST_F(ReportFixture, ContinuesAnExistingFileAtItsEndOfFileMark) {
    const std::string tail(200, 'x');
    struct Case {
        const char* name;
        std::string before;
        std::string kept;
    };
    // The old text is cut at the first 1Ah byte within its last 128 bytes. The second case has two
    // marks and loses everything from the first one on. With 200 bytes behind it a mark lies
    // outside that range and stays; with 127 behind it, it is the 128th from the end and still
    // counts.
    const std::vector<Case> cases = {
        {"mark at the end", "old report\r\n\x1A", "old report\r\n"},
        {"mark then rubbish", "old\r\n\x1Arubbish\x1A", "old\r\n"},
        {"no mark", "old report\r\n", "old report\r\n"},
        {"mark before the last 128 bytes", "\x1A" + tail, "\x1A" + tail},
        {"mark as the 128th byte from the end", "a\x1A" + std::string(127, 'y'), "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.files()[logName] = c.before;
        sim.pushKeys("j");
        offer();
        // The comparison covers the whole file, so it also shows that no new mark is written
        // behind the report.
        EXPECT_EQ(log(), c.kept + joinLines(exampleLines));
    }
}

TEST_F(ReportFixture, UnattendedTheReportIsWrittenWithoutAQuestionAndTriedOnce) {
    sim.files()[logName] = "earlier report\r\n";
    // Three lines get into the file before the failure. They must be removed again even though no
    // retry follows, which leaves the earlier report as it was.
    sim.addFileFault({SimFileOperation::append, file_error::diskFull, 3, -1});
    EXPECT_EQ(offer(ReportMode::unattended), ReportOutcome::notWritten);
    // No keys were queued either: in this mode the result has to come without a single poll for an
    // answer.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(log(), "earlier report\r\n");
    EXPECT_EQ(sim.tones(), std::vector<SimTone>{failureTone});
}

TEST_F(ReportFixture, OpensThePlacesPathAndNamesItInTheQuestion) {
    ReportPlace place;
    // Path and shown name differ on purpose: the file must appear under the full path, while the
    // question shows only the short name.
    place.path = "/srv/share/rack7.log";
    place.shownName = "rack7.log";
    sim.pushKeys("j");
    EXPECT_EQ(offer(ReportMode::ask, place), ReportOutcome::written);
    EXPECT_EQ(sim.files()["/srv/share/rack7.log"], joinLines(exampleLines));
    EXPECT_FALSE(sim.files().count(logName));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              centredQuestion("Vorgang in Protokolldatei rack7.log speichern?", '\x10'));
}

TEST_F(ReportFixture, TheCauseOfAFailureStandsBelowTheRetryQuestionUntilItIsAnswered) {
    std::vector<std::string> causeRows;
    std::vector<uint8_t> causeAttributes;
    // Replaces the hook from SetUp, so questions stays empty in this test. Only the first poll of
    // the retry question is captured, while the cause is still on the screen.
    sim.onPoll = [&](SimPlatform& s) {
        if (s.rowText(8).find("Wiederholen?") != std::string::npos && causeRows.empty()) {
            causeRows.push_back(s.rowText(9));
            for (int16_t column = 1; column <= screenColumns; ++column) {
                causeAttributes.push_back(s.cell(9, column).attribute);
            }
        }
    };
    sim.addFileFault({SimFileOperation::open, file_error::permissionDenied});
    sim.pushKeys("jn");
    EXPECT_EQ(offer(), ReportOutcome::notWritten);
    // Behind 52, the number of the writes without an open file, the opening's cause.
    const std::string cause = "KEHRWERK.LOG: Zugriff verweigert";
    ASSERT_EQ(causeRows.size(), 1u);
    // The cause has 32 characters, so it starts at index 24 and leaves 24 spaces on either side.
    const std::size_t column = (80 - cause.size()) / 2;
    EXPECT_EQ(causeRows[0],
              std::string(column, ' ') + cause + std::string(80 - column - cause.size(), ' '));
    // Screen columns count from 1 but causeAttributes from 0, so index i belongs to column i + 1.
    // Attribute 0Ch is light red on black in PC text mode.
    for (std::size_t i = column; i < column + cause.size(); ++i) {
        EXPECT_EQ(causeAttributes[i], 0x0C) << i;
    }
    EXPECT_EQ(sim.rowText(9), std::string(80, ' '));
}

}  // namespace
