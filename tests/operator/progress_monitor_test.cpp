/*
 * Runs the progress monitor against a simulated clock, keyboard and screen and checks what it
 * draws and whether it lets the run go on. Bars and durations are first drawn alone from tables of
 * cases. The later tests start a monitor clock at a chosen time of day and, for each update, move
 * the time on before the monitor reads it. Elapsed time, speed and remaining time all rest on that
 * clock, so midnight and an open abort question must not distort it. Keys are queued before an
 * update, and a hook called on polling answers the question.
 */
#include "operator/progress_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/sim/sim_platform.h"
#include "screen_expectations.h"

namespace {

// The foreground 31 is 15 plus 16 for blinking, which is the top bit of the attribute: 80h + 10h
// for background 1 + 0Fh = 9Fh.
constexpr uint8_t barAttribute = 0x9F;      // 31 on 1
constexpr uint8_t percentAttribute = 0x09;  // 9 on 0
constexpr uint8_t timeAttribute = 0x0B;     // 11 on 0
constexpr uint8_t labelAttribute = 0x05;    // 5 on 0
constexpr uint8_t questionRowAttribute = 0x0E;
// The cast is needed because these codes are above 127, more than a signed char holds.
constexpr char full = static_cast<char>(0xDB);
constexpr char half = static_cast<char>(0xDD);

const std::string zeroDuration = "     0h 0m 0.0s";

// One disk of 1000000 sectors of 512 bytes, erased with the default
// settings: seven sweeps over the disk.
struct Monitor {
    // The time has to be set before the clock is started, since the start time is read from it.
    explicit Monitor(double startSeconds = 1000) {
        sim.setSecondsSinceMidnight(startSeconds);
        startMonitorClock(console, clock);
    }

    // secondsLater counts from the previous update, but bytesDone is the total since the start of
    // the run. position is the sector reached in the current sweep only.
    void update(double secondsLater, double bytesDone, int64_t position = 0) {
        sim.advanceSeconds(secondsLater);
        // The hand-over is position, sectors of the disk, bytes done and bytes of the whole run: 7
        // x 1000000 x 512 = 3584000000. The first two fill the upper bar, the last two the lower
        // one.
        goOn = updateProgress(console, clock, {position, 1000000, bytesDone, 3584000000.0});
    }

    SimPlatform sim;
    Console console{sim};
    MonitorClock clock;
    bool goOn = false;
};

// The bar has 65 cells and thus 130 steps of half a cell; what is not reached is filled with
// spaces.
std::string barCells(int fullBlocks, bool withHalf) {
    std::string bar(static_cast<std::size_t>(fullBlocks), full);
    if (withHalf) {
        bar.push_back(half);
    }
    bar.resize(65, ' ');
    return bar;
}

TEST(ProgressMonitor, DrawsTheLabels) {
    SimPlatform sim;
    Console console(sim);
    drawProgressLabels(console);
    expectCells(sim, 3, 3, "Aktuelle Operation:", 0x07);
    expectCells(sim, 6, 3, "Fortschritt gesamt", 0x07);
    expectCells(sim, 9, 48, "Geschwindigkeit:", labelAttribute);
    expectCells(sim, 10, 46, "verstrichene Zeit:", labelAttribute);
    expectCells(sim, 11, 55, "Restzeit:", labelAttribute);
    // The labels leave the fields for values blank, and no bar is drawn yet.
    EXPECT_EQ(sim.textAt(9, 64, 16), std::string(16, ' '));
    EXPECT_EQ(sim.textAt(4, 1, 80), std::string(80, ' '));
}

struct BarCase {
    const char* name;
    double value;
    double whole;
    int fullBlocks;
    bool withHalf;
    const char* percent;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, ShowsHalfCellsAndThePercentage) {
    const BarCase& c = GetParam();
    SimPlatform sim;
    Console console(sim);
    // The X on either side must survive: the bar takes columns 2 to 66 and the percentage 67 to
    // 74, which leaves the cursor at 75.
    sim.putCell(7, 1, 'X', 0x07);
    sim.putCell(7, 75, 'X', 0x07);
    drawProgressBar(console, 7, c.value, c.whole);
    expectCells(sim, 7, 2, barCells(c.fullBlocks, c.withHalf), barAttribute);
    expectCells(sim, 7, 67, c.percent, percentAttribute);
    EXPECT_EQ(sim.cell(7, 1).character, 'X');
    EXPECT_EQ(sim.cell(7, 75).character, 'X');
    EXPECT_EQ(console.row, 7);
    EXPECT_EQ(console.column, 75);
}

// The half cells are value / whole x 130, rounded with ties to even: 500 of 1000 gives 65, which
// is 32 full cells and a half one; 2.5 of 130 gives 2, one full cell; 3.5 gives 4, two full cells.
// The percentage is rounded separately, so it can be above zero beside an empty bar. A whole of 0
// counts as done, which avoids dividing by it.
INSTANTIATE_TEST_SUITE_P(
    ProgressMonitor, ProgressBar,
    ::testing::Values(BarCase{"Empty", 0, 1000, 0, false, "  0.00 %"},
                      BarCase{"FortyPercent", 0.4, 1, 26, false, " 40.00 %"},
                      BarCase{"Half", 500, 1000, 32, true, " 50.00 %"},
                      BarCase{"Full", 3584000000.0, 3584000000.0, 65, false, "100.00 %"},
                      BarCase{"OneHalfCell", 1, 130, 0, true, "  0.77 %"},
                      BarCase{"HalfOfAHalfCellRoundsToNothing", 0.5, 130, 0, false, "  0.38 %"},
                      BarCase{"TwoAndAHalfRoundsDownToEven", 2.5, 130, 1, false, "  1.92 %"},
                      BarCase{"ThreeAndAHalfRoundsUpToEven", 3.5, 130, 2, false, "  2.69 %"},
                      BarCase{"NothingToDoIsDone", 0, 0, 65, false, "100.00 %"}),
    [](const ::testing::TestParamInfo<BarCase>& testCase) {
        // The name becomes part of the test's name, so it has to be unique and made of letters,
        // digits and underscores.
        return std::string(testCase.param.name);
    });

struct DurationCase {
    const char* name;
    float seconds;
    const char* shown;
};

void PrintTo(const DurationCase& c, std::ostream* out) {
    *out << c.name;
}

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ShowsHoursMinutesAndTenths) {
    const DurationCase& c = GetParam();
    SimPlatform sim;
    Console console(sim);
    // The duration has the 15 columns from 65 to 79, and these two cells are its neighbours.
    sim.putCell(10, 64, 'X', 0x07);
    sim.putCell(10, 80, 'X', 0x07);
    drawDuration(console, 10, c.seconds);
    expectCells(sim, 10, 65, c.shown, timeAttribute);
    EXPECT_EQ(sim.cell(10, 64).character, 'X');
    // Nothing goes beyond column 79, and the line end moves to the next row.
    EXPECT_EQ(sim.cell(10, 80).character, 'X');
    EXPECT_EQ(console.row, 11);
    EXPECT_EQ(console.column, 1);
}

// Rounding to tenths has to come before the split into hours and minutes, or 59.95 would show as
// 60.0 seconds instead of 1m 0.0s. 3599999744 is the largest float below 3600000000, which is
// 1000000 hours: seven digits no longer fit, so a percent sign goes in front and the text is cut
// at 15 columns.
INSTANTIATE_TEST_SUITE_P(
    ProgressMonitor, Duration,
    ::testing::Values(DurationCase{"Zero", 0, "     0h 0m 0.0s"},
                      DurationCase{"OneHourTwoMinutes", 3725.4f, "     1h 2m 5.4s"},
                      DurationCase{"TenthsRoundHalfUp", 45296.75f, "    12h34m56.8s"},
                      DurationCase{"JustBelowAFullMinute", 59.94f, "     0h 0m59.9s"},
                      DurationCase{"SixtySecondsCarryIntoTheMinutes", 59.95f, "     0h 1m 0.0s"},
                      DurationCase{"SixtyMinutesCarryIntoTheHours", 3599.97f, "     1h 0m 0.0s"},
                      DurationCase{"LargestHours", 3599999744.0f, "999999h55m44.0s"},
                      DurationCase{"OverflowingHoursAreCut", 3600000000.0f, "%1000000h 0m 0."}),
    [](const ::testing::TestParamInfo<DurationCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(ProgressMonitor, ShowsSpeedAndRemainingTimeFromTheAverageRate) {
    Monitor monitor;
    // Sector 500000 of 1000000 gives 65 half cells. The rate is 512000000 bytes / 100 s = 5120000
    // bytes per second, or 4.883 MB of 2^20 bytes. The 3072000000 bytes left take 600 s at that
    // rate, which is 10 minutes.
    monitor.update(100, 512000000.0, 500000);
    const SimPlatform& sim = monitor.sim;
    expectCells(sim, 4, 2, barCells(32, true), barAttribute);
    expectCells(sim, 4, 67, " 50.00 %", percentAttribute);
    // 512000000 of 3584000000 bytes: 18.57 half cells.
    expectCells(sim, 7, 2, barCells(9, true), barAttribute);
    expectCells(sim, 7, 67, " 14.29 %", percentAttribute);
    expectCells(sim, 9, 64, "      4.883 MB/s", timeAttribute);
    expectCells(sim, 10, 65, "     0h 1m40.0s", timeAttribute);
    expectCells(sim, 11, 65, "     0h10m 0.0s", timeAttribute);
    EXPECT_TRUE(sim.tones().empty());
    EXPECT_TRUE(monitor.goOn);
}

TEST(ProgressMonitor, TheFirstUpdateWithoutAClockStepShowsNoSpeed) {
    Monitor monitor;
    // With no time elapsed there is no rate to divide by, so the speed stays blank and the
    // remaining time is zero.
    monitor.update(0, 65536.0, 64);
    expectCells(monitor.sim, 10, 65, zeroDuration, timeAttribute);
    expectCells(monitor.sim, 11, 65, zeroDuration, timeAttribute);
    EXPECT_EQ(monitor.sim.textAt(9, 64, 16), std::string(16, ' '));
    // 131072 bytes in 0.5 s are 262144 per second, a quarter of 2^20.
    monitor.update(0.5, 131072.0, 128);
    expectCells(monitor.sim, 9, 64, "      0.250 MB/s", timeAttribute);
    expectCells(monitor.sim, 10, 65, "     0h 0m 0.5s", timeAttribute);
}

TEST(ProgressMonitor, NoRemainingTimeBeforeAnyByteIsDone) {
    Monitor monitor;
    // A rate of zero can be shown as a speed, but it gives no remaining time, so that field stays
    // blank.
    monitor.update(3, 0);
    expectCells(monitor.sim, 10, 65, "     0h 0m 3.0s", timeAttribute);
    EXPECT_EQ(monitor.sim.textAt(11, 65, 15), std::string(15, ' '));
    expectCells(monitor.sim, 9, 64, "      0.000 MB/s", timeAttribute);
}

TEST(ProgressMonitor, CountsOnAcrossMidnight) {
    Monitor monitor(86390);
    monitor.update(0, 1000.0);
    expectCells(monitor.sim, 10, 65, zeroDuration, timeAttribute);
    // 86390 + 15 passes 86400, so the reading falls back to 5. With the day's 86400 seconds added,
    // 86405 - 86390 gives the 15 s.
    monitor.update(15, 2000.0);  // the clock now reads 5
    EXPECT_FLOAT_EQ(monitor.clock.dayOffset, 86400.0f);
    expectCells(monitor.sim, 10, 65, "     0h 0m15.0s", timeAttribute);
    // The offset is added once per midnight and not again at the following update.
    monitor.update(10, 3000.0);
    EXPECT_FLOAT_EQ(monitor.clock.dayOffset, 86400.0f);
    expectCells(monitor.sim, 10, 65, "     0h 0m25.0s", timeAttribute);
}

TEST(ProgressMonitor, TakesAClockSetFarBackForAMidnight) {
    Monitor monitor(50000);
    monitor.update(0, 1000.0);
    // The step back is 10010 s here and 9990 s below, so the limit for a midnight lies between the
    // two.
    monitor.sim.setSecondsSinceMidnight(39990);
    monitor.update(0, 2000.0);
    EXPECT_FLOAT_EQ(monitor.clock.dayOffset, 86400.0f);
    // A smaller step back is no midnight.
    monitor.sim.setSecondsSinceMidnight(30000);
    monitor.update(0, 3000.0);
    EXPECT_FLOAT_EQ(monitor.clock.dayOffset, 86400.0f);
}

// Answers the abort question with `answer` after `openSeconds`, once it is
// on the screen.
void answerAbortQuestion(Monitor& monitor, const std::string& answer, double openSeconds,
                         std::string& questionShown) {
    // The hook runs after this function has returned, so the answer and the seconds are captured
    // by value. questionShown is captured by reference and must outlive the hook.
    monitor.sim.onPoll = [&monitor, answer, openSeconds, &questionShown](SimPlatform& s) {
        // The question is answered only when the Esc has been taken from the queue and the
        // question is on the screen. A filled questionShown keeps the hook from answering twice.
        if (s.pendingKeys() == 0 && questionShown.empty() && s.textAt(5, 24, 6) == "L\x94schv") {
            questionShown = s.textAt(5, 24, 33);
            // The time passes before the answer is queued, so all of it falls while the question
            // is open.
            s.advanceSeconds(openSeconds);
            s.pushKeys(answer);
        }
        (void)monitor;
    };
}

TEST(ProgressMonitor, EscThenNeinGoesOnWithoutTheTimeTheQuestionWasOpen) {
    Monitor monitor;
    std::string questionShown;
    answerAbortQuestion(monitor, "n", 30, questionShown);
    monitor.sim.pushKey(plainKey(key::escape));
    monitor.update(10, 1000.0);
    EXPECT_EQ(questionShown, "L\x94schvorgang abbrechen?  Ja \x10Nein");
    EXPECT_TRUE(monitor.goOn);
    // The question is overwritten with spaces, but its cells keep the colour of that row.
    expectCells(monitor.sim, 5, 24, std::string(33, ' '), questionRowAttribute);
    EXPECT_TRUE(monitor.sim.tones().empty());

    monitor.sim.onPoll = nullptr;
    monitor.update(5, 2000.0);
    // 45 s went by on the clock, 10 + 30 + 5, and the 30 s of the open question are left out.
    expectCells(monitor.sim, 10, 65, "     0h 0m15.0s", timeAttribute);
    EXPECT_TRUE(monitor.goOn);
}

TEST(ProgressMonitor, EscThenJaStopsTheRun) {
    Monitor monitor;
    std::string questionShown;
    answerAbortQuestion(monitor, "j", 2, questionShown);
    monitor.sim.pushKey(plainKey(key::escape));
    monitor.update(10, 1000.0);
    EXPECT_FALSE(questionShown.empty());
    EXPECT_FALSE(monitor.goOn);
    EXPECT_EQ(monitor.sim.rowText(5), std::string(80, ' '));
    EXPECT_TRUE(monitor.sim.tones().empty());
}

TEST(ProgressMonitor, AStopRequestWhileTheQuestionIsOpenStopsTheRun) {
    Monitor monitor;
    // No key is ever pushed here, so the question has to notice the stop request itself; otherwise
    // it would wait without end.
    monitor.sim.onPoll = [](SimPlatform& s) {
        if (s.textAt(5, 24, 6) == "L\x94schv") {
            s.requestStop();
        }
    };
    monitor.sim.pushKey(plainKey(key::escape));
    monitor.update(10, 1000.0);
    EXPECT_FALSE(monitor.goOn);
    EXPECT_EQ(monitor.sim.rowText(5), std::string(80, ' '));
}

TEST(ProgressMonitor, LeavesTheQuestionTimeOutAlsoAcrossMidnight) {
    Monitor monitor(86000);
    std::string questionShown;
    // Asked at 86390, answered at 10 after midnight.
    answerAbortQuestion(monitor, "N", 20, questionShown);
    monitor.sim.pushKey(plainKey(key::escape));
    monitor.update(390, 1000.0);
    expectCells(monitor.sim, 10, 65, "     0h 6m30.0s", timeAttribute);
    monitor.sim.onPoll = nullptr;
    monitor.update(5, 2000.0);
    expectCells(monitor.sim, 10, 65, "     0h 6m35.0s", timeAttribute);
    EXPECT_TRUE(monitor.goOn);
}

TEST(ProgressMonitor, EveryOtherKeyBeepsOncePerUpdate) {
    Monitor monitor;
    monitor.sim.pushKey(plainKey('x'));
    monitor.sim.pushKey(extendedKey(key::up));
    monitor.sim.pushKey(extendedKey(0x3B));
    // J answers only an open question; here it beeps like any other key.
    monitor.sim.pushKey(plainKey('J'));
    monitor.sim.pushKey(plainKey(key::enter));
    for (std::size_t update = 1; update <= 6; ++update) {
        monitor.update(1, 1000.0 * static_cast<double>(update));
        // One key is taken per update, so five keys give five beeps and the sixth update adds
        // none.
        const std::size_t beeps = update < 5 ? update : 5;
        EXPECT_EQ(monitor.sim.tones(), std::vector<SimTone>(beeps, beepTone)) << update;
    }
    EXPECT_EQ(monitor.sim.pendingKeys(), 0u);
    EXPECT_TRUE(monitor.goOn);
}

TEST(ProgressMonitor, AnEscTypedAheadAsksAtOnceAndTheKeysAfterItAnswer) {
    const struct {
        const char* what;
        // The keys typed before each update, Esc as 1Bh.
        std::vector<std::string> typed;
        // The beeps so far after each update.
        std::vector<std::size_t> beeps;
        // The update that stops the run, 0 for none.
        std::size_t stoppingUpdate;
    } cases[] = {
        {"keys, Esc, J", {"xyz\x1bj"}, {0}, 1},
        {"keys, Esc, N, keys", {"ab\x1bncd", "", "", ""}, {0, 1, 2, 2}, 0},
        {"an Esc left behind keys by the last question", {"\x1bnx\x1bj", ""}, {0, 0}, 2},
        {"an Esc meeting a full queue", {std::string(15, 'x'), "yz\x1bj"}, {1, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor monitor;
        for (std::size_t update = 1; update <= c.typed.size(); ++update) {
            SCOPED_TRACE(update);
            monitor.sim.pushKeys(c.typed[update - 1]);
            monitor.update(1, 1000.0 * static_cast<double>(update));
            EXPECT_EQ(monitor.sim.tones(), std::vector<SimTone>(c.beeps[update - 1], beepTone));
            // Updates count from 1, so a stoppingUpdate of 0 matches none and the run has to go on
            // throughout.
            EXPECT_EQ(monitor.goOn, update != c.stoppingUpdate);
        }
    }
}

TEST(ProgressMonitor, ChangesNothingButItsClock) {
    // The sweep's state reaches the monitor only as a copy of its hand-over.
    Monitor monitor;
    monitor.update(4, 1000.0, 9664);
    // Only the last reading moves, to 1000 + 4; the start stays, and without a midnight the offset
    // stays zero.
    EXPECT_FLOAT_EQ(monitor.clock.lastTime, 1004.0f);
    EXPECT_FLOAT_EQ(monitor.clock.startTime, 1000.0f);
    EXPECT_FLOAT_EQ(monitor.clock.dayOffset, 0.0f);
}

}  // namespace
