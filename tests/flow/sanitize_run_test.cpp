// Whole program runs on the sim platform with drives that erase
// themselves: the command each is sent, what the screen shows while it
// runs, the passes after it, the report's line per disk and the exit
// status.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/main_flow.h"
#include "flow/program.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_platform.h"
#include "report_lines.h"

namespace {

// The machine's side of the drives' own erase: each drive's offer, how many
// questions its erase runs for and how it ends. What was sent is kept.
class SimDriveErasure final : public DriveErasure {
  public:
    // The script for one drive: the first questionsRunning questions are answered with running,
    // later ones with end. The counter asked is not reset by a new start.
    struct Drive {
        SanitizeOffer offer;
        int questionsRunning = 3;
        SanitizeState end = SanitizeState::succeeded;
        int asked = 0;
    };
    std::map<uint8_t, Drive> drives;
    std::vector<std::pair<uint8_t, SanitizeMethod>> started;

    // Indexing the map creates a default Drive for a number no test has set up, so an unknown
    // drive answers with a default offer.
    SanitizeOffer sanitizeOffer(uint8_t driveNumber) override { return drives[driveNumber].offer; }
    // Starting counts as the first question. With questionsRunning at 3, the start and two more
    // questions answer running and the fourth gives the end; at 0 the start itself already returns
    // the end.
    SanitizeProgress startSanitize(uint8_t driveNumber, SanitizeMethod method) override {
        started.emplace_back(driveNumber, method);
        return sanitizeProgress(driveNumber);
    }
    SanitizeProgress sanitizeProgress(uint8_t driveNumber) override {
        Drive& drive = drives[driveNumber];
        if (++drive.asked > drive.questionsRunning) {
            return {drive.end, 0, false};
        }
        // Progress is a fraction of 65536: with three running questions the first gives 65536 * 1
        // / 4 = 16384, or 25 %. As asked is at most questionsRunning here, the value stays below
        // 65536 and fits 16 bits.
        return {SanitizeState::running,
                static_cast<uint16_t>(65536 * drive.asked / (drive.questionsRunning + 1)), true};
    }
};

// Two methods are on offer so that the tests can tell the choice made for "best" from a method
// asked for by name.
constexpr uint8_t blockAndCrypto =
    methodBit(SanitizeMethod::blockErase) | methodBit(SanitizeMethod::cryptoErase);
const SanitizeOffer offered{SanitizeCommand::ataSanitize, blockAndCrypto, SanitizeBar::none,
                            SanitizeState::idle};
const SanitizeOffer frozen{SanitizeCommand::ataSanitize, 0, SanitizeBar::frozen,
                           SanitizeState::idle};

class SanitizeRun : public ::testing::Test {
  protected:
    SanitizeRun() {
        sim.fixSeed(11);
        // The hook plays the operator while the run is under way: at each poll it reads the
        // screen, notes what the erase shows and types keys. The row 3 fields keep the latest
        // poll, while upperBar gains one entry per poll.
        sim.onPoll = [this](SimPlatform& s) {
            if (s.rowText(3).find("Sanitize (") != std::string::npos) {
                row3 = s.textAt(3, 23, 40);
                row3Attribute = s.cell(3, 23).attribute;
                upperBar.push_back(s.textAt(4, 67, 8));
                // Clearing the string makes sure Escape is typed once, although the erase stays on
                // the screen over several polls.
                if (!escape.empty()) {
                    s.pushKeys(escape);
                    escape.clear();
                }
            }
            // The question is answered only the first time it is seen; the stored row serves as
            // the mark for that. The search text stops just before the code page byte.
            if (s.rowText(5).find("Sanitize l") != std::string::npos && question.empty()) {
                question = s.rowText(5);
                s.pushKeys(answer);
            }
        };
    }

    // Disks get their numbers in the order they are attached, 80h first. Each lives in its own
    // allocation, so a reference returned earlier stays valid when the vector grows.
    SimDisk& attachDisk(int64_t sectors, uint8_t fill) {
        SimDiskConfig config;
        config.sectorCount = sectors;
        config.fillByte = fill;
        config.identity = {"MUSTERPLATTE", "SN0000012345", "1.00"};
        disks.push_back(std::make_unique<SimDisk>(config));
        sim.addDisk(*disks.back());
        return *disks.back();
    }

    // Unattended over the drives, one pass of zeros, read back once.
    ProgramPlan plan(std::vector<uint8_t> drives, SanitizeRequest request) {
        ProgramPlan p;
        p.unattended = true;
        p.settings = {1, 0, 1};
        for (const uint8_t drive : drives) {
            p.drives[p.driveCount++] = drive;
        }
        p.report.path = "KEHRWERK.LOG";
        // The plan works with the fixture's own erasure object, which is why a test sets the
        // offers there before the run and reads the started list from it afterwards.
        sanitizeBeforePasses(p, erasure, request);
        return p;
    }

    std::vector<std::string> reportLinesWith(const std::string& part) {
        std::vector<std::string> found;
        // Lines come back in file order, so results for several disks follow the order of the
        // disks in the report. The name must match the path set in plan().
        for (const std::string& line : reportLines(sim.files()["KEHRWERK.LOG"])) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Members are built in the order declared, and program takes sim, so sim has to stand before
    // it.
    SimPlatform sim;
    Program program{sim};
    SimDriveErasure erasure;
    std::vector<std::unique_ptr<SimDisk>> disks;
    // Typed once the erase shows, and as the answer to its question.
    std::string escape;
    std::string answer;
    std::string row3;
    uint8_t row3Attribute = 0;
    std::vector<std::string> upperBar;
    std::string question;
};

TEST_F(SanitizeRun, ErasesByTheDriveFirstThenSweepsAndNamesADriveThatOffersNone) {
    SimDisk& flash = attachDisk(200, 0x77);
    SimDisk& old = attachDisk(100, 0x55);
    erasure.drives[0x80].offer = offered;
    erasure.drives[0x81].offer = frozen;
    const ProgramOutcome outcome = runProgram(program, plan({0x80, 0x81}, SanitizeRequest::best));

    // The frozen drive must not be sent a command, so the list holds drive 80h alone.
    EXPECT_EQ(
        erasure.started,
        (std::vector<std::pair<uint8_t, SanitizeMethod>>{{0x80, SanitizeMethod::blockErase}}));
    EXPECT_EQ(row3, "Sanitize (Block Erase) auf Disk 80h     ");
    EXPECT_EQ(row3Attribute, 0x06);
    // One entry per question: 1/4, 2/4 and 3/4 while the erase runs, then the full bar once it has
    // succeeded.
    EXPECT_EQ(upperBar, (std::vector<std::string>{" 25.00 %", " 50.00 %", " 75.00 %", "100.00 %"}));
    // Both swept after it, the frozen one too.
    EXPECT_TRUE(flash.holdsOnly(0x00));
    EXPECT_TRUE(old.holdsOnly(0x00));
    // Asked after the plan, before the erase, and before the first write.
    EXPECT_EQ(sim.eraseQuestions(), (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x80, 0x81}));
    EXPECT_EQ(reportLinesWith("Sanitize"),
              (std::vector<std::string>{"Sanitize (Block Erase): erfolgreich, Dauer      0.0 s",
                                        "*** Sanitize nicht ausgefuehrt: gesperrt (frozen)"}));
    EXPECT_EQ(reportLinesWith("*** Festplattenloeschung"),
              std::vector<std::string>{"*** Festplattenloeschung komplett durchgefuehrt ***"});
    // Both disks were swept and the report says complete, yet the drive that could not erase
    // itself still keeps the status from being a plain success.
    EXPECT_EQ(exitStatusOf(outcome), exit_status::sectorsLeft);
}

TEST_F(SanitizeRun, AnEraseThatFailedLeavesItsDiskUnsweptAndTheRunWithErrors) {
    SimDisk& failing = attachDisk(200, 0x77);
    SimDisk& other = attachDisk(100, 0x55);
    erasure.drives[0x80].offer = offered;
    // Only the final answer differs; the drive still reports running three times before it fails.
    erasure.drives[0x80].end = SanitizeState::failed;
    erasure.drives[0x81].offer = offered;
    const ProgramOutcome outcome =
        runProgram(program, plan({0x80, 0x81}, SanitizeRequest::cryptoErase));

    EXPECT_EQ(erasure.started,
              (std::vector<std::pair<uint8_t, SanitizeMethod>>{
                  {0x80, SanitizeMethod::cryptoErase}, {0x81, SanitizeMethod::cryptoErase}}));
    EXPECT_TRUE(failing.holdsOnly(0x77));
    // Stronger than the unchanged contents: the disk must not even be read after its erase failed.
    EXPECT_TRUE(failing.accesses().empty());
    EXPECT_TRUE(other.holdsOnly(0x00));
    EXPECT_EQ(
        reportLinesWith("Sanitize"),
        (std::vector<std::string>{"*** Sanitize (Crypto Erase): FEHLGESCHLAGEN, Dauer      0.0 s",
                                  "Sanitize (Crypto Erase): erfolgreich, Dauer      0.0 s"}));
    EXPECT_EQ(reportLinesWith("Nicht ueberschrieben"),
              std::vector<std::string>{
                  "*** Nicht ueberschrieben: Laufwerk verweigert Lesen und Schreiben"});
    EXPECT_EQ(reportLinesWith("*** Festplattenloeschung"),
              std::vector<std::string>{"*** Festplattenloeschung mit Fehlern durchgefuehrt ***"});
    EXPECT_EQ(exitStatusOf(outcome), exit_status::runWithErrors);
}

TEST_F(SanitizeRun, JaAfterEscStopsTheRunOnceTheEraseHasEndedBeforeThePasses) {
    SimDisk& flash = attachDisk(200, 0x77);
    erasure.drives[0x80].offer = offered;
    escape = "\x1b";
    answer = "j";
    const ProgramOutcome outcome = runProgram(program, plan({0x80}, SanitizeRequest::best));

    // Index 7 is column 8, and the question is 56 characters long. If it never appeared, the
    // string is empty and substr throws, which fails the test.
    EXPECT_EQ(question.substr(7, 56),
              "Sanitize l\x84uft im Laufwerk bis zum Ende. Danach beenden?");
    // The erase ran to its end all the same; no pass followed.
    EXPECT_EQ(erasure.drives[0x80].asked, 4);
    // The simulated erase does not touch the disk's contents, so the old fill byte shows that no
    // pass has written.
    EXPECT_TRUE(flash.holdsOnly(0x77));
    // The abort is booked on the pass that would have come next, at position 0, since no pass had
    // begun.
    EXPECT_EQ(reportLinesWith("Abbruch"),
              std::vector<std::string>{
                  "Abbruch bei Operation: Schreiben (00h) 1/1 auf Disk 80h LBA-Pos.= 0 "});
    EXPECT_EQ(exitStatusOf(outcome), exit_status::aborted);
}

TEST_F(SanitizeRun, JaToAnEscAtTheEndOfAnEraseStopsTheRunAsWell) {
    SimDisk& flash = attachDisk(200, 0x77);
    erasure.drives[0x80].offer = offered;
    // Done as soon as it is sent: the only hand-over is the one after it.
    erasure.drives[0x80].questionsRunning = 0;
    escape = "\x1b";
    answer = "j";
    const ProgramOutcome outcome = runProgram(program, plan({0x80}, SanitizeRequest::best));

    // Shows that Escape was noticed at that single hand-over and did lead to the question.
    EXPECT_FALSE(question.empty());
    EXPECT_TRUE(flash.holdsOnly(0x77));
    EXPECT_EQ(exitStatusOf(outcome), exit_status::aborted);
}

TEST_F(SanitizeRun, WithoutARequestOnlyTheOffersAreRead) {
    SimDisk& flash = attachDisk(200, 0x77);
    erasure.drives[0x80].offer = offered;
    const ProgramOutcome outcome = runProgram(program, plan({0x80}, SanitizeRequest::none));

    // The drive could erase itself, but without a request no command may go out; the normal pass
    // still zeroes the disk and the status is complete.
    EXPECT_TRUE(erasure.started.empty());
    EXPECT_TRUE(flash.holdsOnly(0x00));
    EXPECT_TRUE(reportLinesWith("Sanitize").empty());
    EXPECT_EQ(exitStatusOf(outcome), exit_status::complete);
}

}  // namespace
