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

TEST(SweepLine, NamesTheOperationThePathBothPercentagesAndTheSpeed) {
    const struct {
        DiskPathText path;
        HandOver progress;
        double bytes;
        float seconds;
        std::string line;
    } cases[] = {
        {"",
         {0, 1000, 0, 7000},
         0,
         0,
         "Schreiben (FFh) 1/4 auf Disk 80h: 0.00 %, gesamt 0.00 %, 0.000 MB/s"},
        {"/dev/sdb",
         {500, 1000, 3 * 1048576.0, 7 * 1048576.0},
         3 * 1048576.0,
         2,
         "Schreiben (FFh) 1/4 auf Disk 80h (/dev/sdb): 50.00 %, gesamt 42.86 %, 1.500 MB/s"},
        {"/dev/disk/by-id/ata-KEHRWERK_LAB_SATA_D",
         {1000, 1000, 7 * 1048576.0, 7 * 1048576.0},
         1048576.0,
         0.5f,
         "Schreiben (FFh) 1/4 auf Disk 80h (/dev/disk/by-id/ata-KEHRWERK_LAB_SATA_D): 100.00 %, "
         "gesamt 100.00 %, 2.000 MB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(sweepLine("Schreiben (FFh) 1/4 auf Disk 80h", c.path, c.progress, c.bytes,
                                   c.seconds)),
                  c.line);
    }
}

class SweepLinesTest : public ::testing::Test {
  protected:
    SweepLinesTest() {
        sim.setSecondsSinceMidnight(86395);
        startMonitorClock(console, clock);
    }

    // A hand-over `seconds` after the last with `bytes` of the run done; the
    // lines printed so far.
    std::size_t handOverAfter(double seconds, int64_t position, double bytes,
                              bool sweepEnd = false) {
        sim.advanceSeconds(seconds);
        HandOver progress{position, 100, bytes, 1000 * 1048576.0, sweepEnd, 0x80};
        EXPECT_TRUE(lines.handOver(progress));
        return sim.lines().size();
    }
    std::string speedOf(std::size_t line) const {
        const std::string& text = sim.lines().at(line);
        return text.substr(text.rfind(", ") + 2);
    }

    SimPlatform sim;
    Console console{sim};
    MonitorClock clock;
    const DiskPathText paths[maxDisks] = {"/dev/sdb", "disk b.img"};
    SweepLines lines{console, clock, paths};
};

// A sweep's line comes once its speed can be measured, a second into it
// (or at its end), then one whenever ten seconds of the run have passed
// since the last, each with the speed of the seconds since the line before;
// the operator is never asked.
TEST_F(SweepLinesTest, PrintWhenASweepsSpeedIsKnownThenEveryTenSeconds) {
    lines.showOperation({SweepKind::write, 1, 1, Pattern::ones, 0, 0, 0x80});
    lines.showTransferError(0, 1, 5, 0x0400);
    EXPECT_EQ(handOverAfter(0, 2, 0.5 * 1048576), 0u);
    EXPECT_EQ(handOverAfter(0.99, 4, 1048576), 0u);
    EXPECT_EQ(handOverAfter(0.01, 6, 2 * 1048576), 1u);
    EXPECT_EQ(speedOf(0), "2.000 MB/s");
    // Past midnight: ten seconds of the run, not a day back.
    EXPECT_EQ(handOverAfter(5.99, 60, 12 * 1048576), 1u);
    EXPECT_EQ(handOverAfter(4.01, 80, 42 * 1048576), 2u);
    EXPECT_EQ(speedOf(1), "4.000 MB/s");
    // The sweep's end brings no line of its own; the next sweep's comes as
    // soon as a second has passed since the last line, with the speed
    // across the sweeps' end.
    EXPECT_EQ(handOverAfter(0.5, 100, 44 * 1048576, true), 2u);
    lines.showOperation({SweepKind::verify, 1, 1, Pattern::ones, 1, 1, 0x81});
    EXPECT_EQ(handOverAfter(0.5, 2, 46 * 1048576), 3u);
    EXPECT_EQ(speedOf(2), "4.000 MB/s");

    EXPECT_EQ(sim.lines()[1].substr(0, 53),
              "Schreiben (FFh) 1/1 auf Disk 80h (/dev/sdb): 80.00 %,");
    EXPECT_EQ(sim.lines()[2].substr(0, 66),
              "Pr\x81"
              "fen 1/1 nach Schr. 1/1 (FFh) auf Disk 81h (disk b.img): 2.00 %,");
}

// A sweep that ends before a second has passed prints its line at its end;
// over several disks at once no path is named.
TEST_F(SweepLinesTest, ASweepShorterThanASecondHasItsLineAtItsEnd) {
    lines.showOperation({SweepKind::write, 1, 1, Pattern::ones, 0, 0, 0, 2});
    EXPECT_EQ(handOverAfter(0.2, 2, 1048576), 0u);
    EXPECT_EQ(handOverAfter(0.3, 100, 2 * 1048576, true), 1u);
    EXPECT_EQ(sim.lines()[0],
              "Schreiben (FFh) 1/1 auf 2 Disks: 100.00 %, gesamt 0.20 %, 4.000 MB/s");
}

}  // namespace
