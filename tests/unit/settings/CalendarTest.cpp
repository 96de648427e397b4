// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Calendar.h"

#include "CalendarTestTimes.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace dorvo {
namespace {

using testing::localTime;
using testing::utc;

// Checks that a Calendar turns instants into local dates and clock times, and back, for one named
// zone. The instants are written through utc() or localTime(), so the expected values come from
// fixed offsets or the date library rather than from Calendar itself. Start-of-day and
// clock-setting rules run as parameterised tables, where each row builds its own calendar from a
// zone name. Most of the interest is in days when the clock jumps or repeats an hour.
TEST(CalendarTest, NamedZoneKeepsItsNameAndUnknownZonesAreRefused) {
    EXPECT_EQ(Calendar::named("Australia/Sydney").name(), "Australia/Sydney");
    // An unusable name throws instead of falling back to some default zone. Empty text and text
    // shaped like a file path count as unknown names too.
    EXPECT_THROW(Calendar::named("Mars/Olympus_Mons"), std::runtime_error);
    EXPECT_THROW(Calendar::named(""), std::runtime_error);
    EXPECT_THROW(Calendar::named("../../etc/passwd"), std::runtime_error);
}

TEST(CalendarTest, CurrentCalendarHasAZone) {
    auto calendar = Calendar::current();
    EXPECT_FALSE(calendar.name().empty());
    Date instant = utc(2026, 12, 14, 12, 0);
    // The zone is whatever current() picked, so only bounds can be checked. A day with a repeated
    // hour lasts 25 hours, and 26 leaves room for that.
    EXPECT_LE(calendar.startOfDay(instant), instant);
    EXPECT_GT(calendar.startOfDay(instant), addSeconds(instant, -26 * 3600.0));
}

TEST(CalendarTest, LocalFieldsFollowTheZone) {
    // 2026-12-14 03:04:05 UTC is still Sunday evening in New York and already Monday afternoon in Sydney.
    Date instant = utc(2026, 12, 14, 3, 4, 5);

    // New York is at UTC-5 in December, so 03:04:05 becomes 22:04:05 on the 13th. Weekday 1 is
    // Sunday.
    auto newYork = Calendar::named("America/New_York").local(instant);
    EXPECT_EQ(newYork.year, 2026);
    EXPECT_EQ(newYork.month, 12);
    EXPECT_EQ(newYork.day, 13);
    EXPECT_EQ(newYork.hour, 22);
    EXPECT_EQ(newYork.minute, 4);
    EXPECT_EQ(newYork.second, 5);
    EXPECT_EQ(newYork.weekday, 1);

    auto sydney = Calendar::named("Australia/Sydney").local(instant);
    EXPECT_EQ(sydney.day, 14);
    EXPECT_EQ(sydney.hour, 14);
    EXPECT_EQ(sydney.weekday, 2);
}

TEST(CalendarTest, LocalFieldsBefore1970) {
    // This is one second before the epoch. Rounding a negative count towards zero would land on
    // 1970-01-01, so the day has to be rounded down.
    auto fields = Calendar::named("UTC").local(utc(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(fields.year, 1969);
    EXPECT_EQ(fields.day, 31);
    EXPECT_EQ(fields.hour, 23);
    EXPECT_EQ(fields.second, 59);
    EXPECT_EQ(fields.weekday, 4);
}

// `instant` may be any moment of the local day, and `expected` is that day's first instant.
struct StartOfDayCase {
    const char* zone;
    Date instant;
    Date expected;
};

class StartOfDayTest : public ::testing::TestWithParam<StartOfDayCase> {};

TEST_P(StartOfDayTest, GivesTheFirstInstantOfTheLocalDay) {
    const auto& c = GetParam();
    EXPECT_EQ(Calendar::named(c.zone).startOfDay(c.instant), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Days, StartOfDayTest,
    ::testing::Values(
        // An ordinary day.
        StartOfDayCase{"America/New_York", utc(2026, 12, 14, 15, 0), utc(2026, 12, 14, 5, 0)},
        // Spring forward at 02:00: midnight itself exists.
        StartOfDayCase{"America/New_York", utc(2026, 3, 8, 20, 0), utc(2026, 3, 8, 5, 0)},
        // Sao Paulo 2018-11-04 skipped from 00:00 to 01:00: the day starts at the jump, 01:00 -02.
        StartOfDayCase{"America/Sao_Paulo", utc(2018, 11, 4, 15, 0), utc(2018, 11, 4, 3, 0)},
        // Beirut 2026-03-29 skips midnight too: the day starts at 01:00 +03.
        StartOfDayCase{"Asia/Beirut", utc(2026, 3, 29, 12, 0), utc(2026, 3, 28, 22, 0)},
        // Beirut falls back from 00:00 to 23:00 on 2026-10-25: the repeated 23:xx belongs to Saturday.
        StartOfDayCase{"Asia/Beirut", utc(2026, 10, 24, 21, 30), utc(2026, 10, 23, 21, 0)}));

// `day` only selects the local date; its own clock time plays no part in the answer.
struct SettingTimeCase {
    const char* zone;
    Date day;
    int hour;
    int minute;
    std::optional<Date> expected;
};

class SettingTimeTest : public ::testing::TestWithParam<SettingTimeCase> {};

TEST_P(SettingTimeTest, SetsTheClockTimeOnTheDay) {
    const auto& c = GetParam();
    EXPECT_EQ(Calendar::named(c.zone).settingTime(c.day, c.hour, c.minute), c.expected);
}

// In the spring rows 02:00, 02:30 and 03:00 all give 07:00 UTC, since no instant lies between
// them. For a repeated time the earlier offset wins: Sydney's 02:30 at +11 is 15:30 UTC, and the
// second one would be 16:30.
INSTANTIATE_TEST_SUITE_P(
    Times, SettingTimeTest,
    ::testing::Values(SettingTimeCase{"America/New_York", utc(2026, 12, 14, 20, 0), 9, 0, utc(2026, 12, 14, 14, 0)},
                      SettingTimeCase{"America/New_York", utc(2026, 12, 14, 20, 0), 23, 59, utc(2026, 12, 15, 4, 59)},
                      // New York jumps from 02:00 to 03:00 EDT on 2026-03-08: 02:30 becomes the jump's instant, 03:00.
                      SettingTimeCase{"America/New_York", utc(2026, 3, 8, 12, 0), 2, 30, utc(2026, 3, 8, 7, 0)},
                      SettingTimeCase{"America/New_York", utc(2026, 3, 8, 12, 0), 2, 0, utc(2026, 3, 8, 7, 0)},
                      SettingTimeCase{"America/New_York", utc(2026, 3, 8, 12, 0), 3, 0, utc(2026, 3, 8, 7, 0)},
                      // New York repeats 01:00-01:59 on 2026-11-01: the first (EDT) one counts.
                      SettingTimeCase{"America/New_York", utc(2026, 11, 1, 12, 0), 1, 30, utc(2026, 11, 1, 5, 30)},
                      // Sydney jumps from 02:00 to 03:00 AEDT on 2026-10-04 and repeats 02:xx on 2026-04-05.
                      SettingTimeCase{"Australia/Sydney", utc(2026, 10, 4, 0, 0), 2, 30, utc(2026, 10, 3, 16, 0)},
                      SettingTimeCase{"Australia/Sydney", utc(2026, 4, 5, 0, 0), 2, 30, utc(2026, 4, 4, 15, 30)},
                      // Out-of-range fields name no clock time.
                      SettingTimeCase{"UTC", utc(2026, 12, 14, 0, 0), 24, 0, std::nullopt},
                      SettingTimeCase{"UTC", utc(2026, 12, 14, 0, 0), -1, 0, std::nullopt},
                      SettingTimeCase{"UTC", utc(2026, 12, 14, 0, 0), 0, 60, std::nullopt},
                      SettingTimeCase{"UTC", utc(2026, 12, 14, 0, 0), 0, -1, std::nullopt}));

TEST(CalendarTest, AddingDaysKeepsTheClockTimeAcrossDaylightSaving) {
    auto calendar = Calendar::named("America/New_York");
    Date saturdayNoon = localTime("America/New_York", 2026, 3, 7, 12, 0);
    EXPECT_EQ(calendar.addingDays(saturdayNoon, 1), localTime("America/New_York", 2026, 3, 8, 12, 0));
    // Noon to noon is 23 hours here because the night between loses one. Adding 24 hours would
    // give 13:00.
    EXPECT_EQ(calendar.addingDays(saturdayNoon, 1), addSeconds(saturdayNoon, 23 * 3600));
    EXPECT_EQ(calendar.addingDays(saturdayNoon, -6), localTime("America/New_York", 2026, 3, 1, 12, 0));
    EXPECT_EQ(calendar.addingDays(saturdayNoon, 0), saturdayNoon);

    // Midnight of a day that skips it moves forward by the gap and stays on that day.
    auto beirut = Calendar::named("Asia/Beirut");
    Date moved = beirut.addingDays(beirut.startOfDay(utc(2026, 3, 28, 12, 0)), 1);
    EXPECT_EQ(moved, utc(2026, 3, 28, 22, 0));
    EXPECT_EQ(beirut.weekday(moved), 1);
}

TEST(CalendarTest, WeekdaysRunFromSundayToSaturday) {
    auto calendar = Calendar::named("America/New_York");
    for (int offset = 0; offset < 7; ++offset) {
        // December 13 is a Sunday, so offsets 0 to 6 must give 1 to 7.
        Date day = localTime("America/New_York", 2026, 12, 13 + offset, 12, 0);
        EXPECT_EQ(calendar.weekday(day), offset + 1) << "Dec " << 13 + offset;
    }
}

} // namespace
} // namespace dorvo
