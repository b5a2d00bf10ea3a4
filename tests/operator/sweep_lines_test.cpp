/*
 * Checks the progress lines printed during a run: first the text built for one hand-over, then
 * when such a line is printed. The second test moves the simulated clock by hand and counts the
 * printed lines after each hand-over.
 */
#include "operator/sweep_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/sim/sim_platform.h"

namespace {

std::string textOf(const Text& text) {
    return std::string(text.bytes, text.length);
}

TEST(SweepLine, NamesTheOperationBothPercentagesAndTheSpeed) {
    // Position over size gives the first percentage, and bytes done over all bytes the second. In
    // the middle case 3 of 7 MB are 42.86 %, and 3 MB in 2 seconds are 1.500 MB/s, with 1048576
    // bytes to the MB. Zero seconds give a speed of 0.000.
    const struct {
        HandOver progress;
        float seconds;
        std::string line;
    } cases[] = {
        {{0, 1000, 0, 7000},
         0,
         "Schreiben (FFh) 1/4 auf Disk 80h: 0.00 %, gesamt 0.00 %, 0.000 MB/s"},
        {{500, 1000, 3 * 1048576.0, 7 * 1048576.0},
         2,
         "Schreiben (FFh) 1/4 auf Disk 80h: 50.00 %, gesamt 42.86 %, 1.500 MB/s"},
        {{1000, 1000, 7 * 1048576.0, 7 * 1048576.0},
         0.5f,
         "Schreiben (FFh) 1/4 auf Disk 80h: 100.00 %, gesamt 100.00 %, 14.000 MB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(sweepLine("Schreiben (FFh) 1/4 auf Disk 80h", c.progress, c.seconds)),
                  c.line);
    }
}

// A line when a sweep begins, then one whenever ten seconds of the run have
// passed since the last, the operator never asked.
TEST(SweepLines, PrintAtTheFirstHandOverOfASweepAndEveryTenSeconds) {
    SimPlatform sim;
    Console console(sim);
    MonitorClock clock;
    // Five seconds before midnight, so the clock of the day wraps inside the first ten seconds.
    sim.setSecondsSinceMidnight(86395);
    startMonitorClock(console, clock);
    SweepLines lines(console, clock);

    const auto handOverAfter = [&](double seconds, int64_t position) {
        sim.advanceSeconds(seconds);
        EXPECT_TRUE(lines.handOver({position, 100, 0, 200}));
        return sim.lines().size();
    };
    lines.showOperation({SweepKind::write, 1, 1, Pattern::ones, 0, 0, 0x80});
    // The count is still one after the next hand-over, so an error adds no line of its own.
    lines.showTransferError(0, 1, 5, 0x0400);
    EXPECT_EQ(handOverAfter(0, 2), 1u);
    EXPECT_EQ(handOverAfter(4, 40), 1u);
    // Past midnight: ten seconds of the run, not a day back.
    EXPECT_EQ(handOverAfter(5.99, 60), 1u);
    // 4 + 5.99 + 0.01 makes exactly ten seconds, which is enough. Reaching position 100 a second
    // later prints nothing extra.
    EXPECT_EQ(handOverAfter(0.01, 80), 2u);
    EXPECT_EQ(handOverAfter(1, 100), 2u);
    lines.showOperation({SweepKind::verify, 1, 1, Pattern::ones, 1, 1, 0x80});
    // Only two seconds after the last line, this one is due to the new sweep alone.
    EXPECT_EQ(handOverAfter(1, 2), 3u);

    EXPECT_EQ(sim.lines()[1].substr(0, 42), "Schreiben (FFh) 1/1 auf Disk 80h: 80.00 %,");
    EXPECT_EQ(sim.lines()[2].substr(0, 53),
              "Pr\x81"
              "fen 1/1 nach Schr. 1/1 (FFh) auf Disk 80h: 2.00 %,");
}

}  // namespace
