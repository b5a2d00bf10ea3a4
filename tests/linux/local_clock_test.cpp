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

    useZone("CET-1");
    EXPECT_EQ(timeOfDayAt(morning).hours, 10);
    const timespec justBeforeTenth{morning.tv_sec, 99999999};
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

}  // namespace
