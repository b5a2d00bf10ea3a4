/*
 * Checks the conversion of a fixed instant to local time and date, and a run clock that counts on
 * from its start. The zone is process-wide state in TZ, so the fixture saves it before each of its
 * tests and puts it back afterwards. Tests set a zone first and convert second.
 */
#include "platform/linux/local_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class LocalClockTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadZone = tz != nullptr;
        if (hadZone) {
            // Copied, because a later setenv may invalidate what getenv returned.
            previousZone = tz;
        }
    }
    void TearDown() override {
        if (hadZone) {
            setenv("TZ", previousZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        // Conversions such as localtime_r need not read TZ again by themselves.
        tzset();
    }

    bool hadZone = false;
    std::string previousZone;
};

// 2005-01-03 09:05:07.49 UTC.
constexpr timespec morning{1104743107, 490000000};

TEST_F(LocalClockTest, GivesTheLocalTimeWithHundredths) {
    useZone("UTC0");
    const TimeOfDay utc = timeOfDayAt(morning);
    EXPECT_EQ(utc.hours, 9);
    EXPECT_EQ(utc.minutes, 5);
    EXPECT_EQ(utc.seconds, 7);
    EXPECT_EQ(utc.hundredths, 49);

    // POSIX zones count westwards, so -1 is one hour east of UTC.
    useZone("CET-1");
    EXPECT_EQ(timeOfDayAt(morning).hours, 10);
    const timespec justBeforeTenth{morning.tv_sec, 99999999};
    // 99999999 ns is 9.9999999 hundredths: cut off to 9, not rounded to 10.
    EXPECT_EQ(timeOfDayAt(justBeforeTenth).hundredths, 9);
}

TEST_F(LocalClockTest, GivesTheLocalDate) {
    useZone("UTC0");
    const CalendarDate date = dateAt(morning);
    EXPECT_EQ(date.day, 3);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.year, 2005);
    // Ten hours west it is still the 2nd.
    useZone("XST10");
    EXPECT_EQ(dateAt(morning).day, 2);
    EXPECT_EQ(timeOfDayAt(morning).hours, 23);
}

TEST(RunClock, MovesOnFromItsStartInHundredthsAndWrapsAtMidnight) {
    const struct {
        TimeOfDay start;
        double elapsed;
        float seconds;
    } cases[] = {
        {{9, 5, 7, 49}, 0.0, 32707.49f},         {{9, 5, 7, 49}, 10.005, 32717.49f},
        {{23, 59, 59, 99}, 0.01, 0.0f},          {{23, 59, 0, 0}, 90.0, 30.0f},
        {{0, 0, 0, 0}, 2 * 86400.0 + 1.5, 1.5f},
    };
    // For example 23:59:00 plus 90 s is 86430 s, less 86400 leaves 30.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(runClockSeconds(c.start, c.elapsed), c.seconds) << c.elapsed;
    }
}

TEST_F(LocalClockTest, ARunClockIsNotMovedByAStepOfTheLocalTime) {
    useZone("UTC0");
    const RunClock clock;
    const float before = clock.secondsSinceMidnight();
    // Twelve hours east: the local time of day jumps, the run clock does not.
    useZone("XST-12");
    const float after = clock.secondsSinceMidnight();
    // Midnight may pass between the readings: 86399.5 then 0.5 counts as 1 s.
    const float moved = after >= before ? after - before : after + 86400.0f - before;
    EXPECT_LT(moved, 60.0f);
}

}  // namespace
