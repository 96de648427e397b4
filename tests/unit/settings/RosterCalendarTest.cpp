// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/RosterCalendar.h"

#include "CalendarTestTimes.h"
#include "platform/sim/SimLocaleFormat.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::localTime;
using testing::utc;

// Checks how rosters map onto a calendar: which run covers an instant, whether an instant is in
// the lunch break, and how the next start is worded. Roster times are minutes after local
// midnight, and weekdays count from 1 for Sunday to 7 for Saturday. Expected instants are built
// either as New York local times or directly in UTC, then compared with what the functions work
// out from the calendar's zone. The ordinary cases sit in December, away from clock changes, and a
// separate table covers the days when clocks jump.
constexpr const char* kNewYork = "America/New_York";

// Week of Monday 2026-12-14 in New York (no daylight-saving change nearby).
Date nyDec(unsigned day, int hour, int minute, int second = 0) {
    return localTime(kNewYork, 2026, 12, day, hour, minute, second);
}

// Sets the days and the two times and leaves the rest at the Roster defaults, which include being
// enabled with a lunch break from 720 to 780. An end below the start, as in 1320 to 360, means the
// run finishes on the following day.
Roster makeRoster(std::vector<std::int64_t> days, std::int64_t start, std::int64_t end) {
    Roster roster;
    roster.days = std::move(days);
    roster.start = start;
    roster.end = end;
    return roster;
}

// An empty `expected` means that no run covers the instant.
struct OccurrenceCase {
    const char* name;
    Roster roster;
    Date at;
    std::optional<DateInterval> expected;
};

class OccurrenceTest : public ::testing::TestWithParam<OccurrenceCase> {};

TEST_P(OccurrenceTest, FindsTheRunCoveringTheInstant) {
    const auto& c = GetParam();
    auto calendar = Calendar::named(kNewYork);
    // Comparing the optionals checks presence and both ends of the run in one step.
    EXPECT_EQ(occurrence(c.roster, c.at, calendar), c.expected);
}

// Monday to Friday, 09:00 (540 = 9 * 60) to 17:00 (1020 = 17 * 60).
const Roster kWeekdays = makeRoster({2, 3, 4, 5, 6}, 540, 1020);
// Friday 22:00 to Saturday 06:00. Saturday itself is not listed, which lets the cases tell the day
// a run starts from the day it ends.
const Roster kFridayNight = makeRoster({6}, 1320, 360);
const DateInterval kMonday{nyDec(14, 9, 0), nyDec(14, 17, 0)};
const DateInterval kFridayToSaturday{nyDec(18, 22, 0), nyDec(19, 6, 0)};

// Works on its own copy, so the shared constants passed in stay enabled.
Roster disabled(Roster roster) {
    roster.enabled = false;
    return roster;
}

// A run includes its start and excludes its end: Monday 09:00:00 and 16:59:59 are covered,
// 17:00:00 is not. An overnight run belongs to the day it starts on, so Saturday 05:59 is found
// through Friday's entry, while Saturday 23:00 finds nothing because day 7 is not listed. Finding
// the morning part therefore means looking at the previous day as well. A run from 0 to 1439 stops
// at 23:59, leaving the last minute of the day uncovered.
INSTANTIATE_TEST_SUITE_P(
    Rosters, OccurrenceTest,
    ::testing::Values(
        OccurrenceCase{"beforeStart", kWeekdays, nyDec(14, 8, 59, 59), std::nullopt},
        OccurrenceCase{"atStart", kWeekdays, nyDec(14, 9, 0), kMonday},
        OccurrenceCase{"lastSecond", kWeekdays, nyDec(14, 16, 59, 59), kMonday},
        OccurrenceCase{"atEnd", kWeekdays, nyDec(14, 17, 0), std::nullopt},
        OccurrenceCase{"saturday", kWeekdays, nyDec(19, 10, 0), std::nullopt},
        OccurrenceCase{"sunday", kWeekdays, nyDec(13, 10, 0), std::nullopt},
        OccurrenceCase{"overnightEvening", kFridayNight, nyDec(18, 23, 0), kFridayToSaturday},
        OccurrenceCase{"overnightAtStart", kFridayNight, nyDec(18, 22, 0), kFridayToSaturday},
        OccurrenceCase{"overnightMorning", kFridayNight, nyDec(19, 5, 59), kFridayToSaturday},
        OccurrenceCase{"overnightAtEnd", kFridayNight, nyDec(19, 6, 0), std::nullopt},
        OccurrenceCase{"overnightUnlistedDay", kFridayNight, nyDec(19, 23, 0), std::nullopt},
        OccurrenceCase{"overnightDayBefore", kFridayNight, nyDec(17, 23, 0), std::nullopt},
        OccurrenceCase{"overnightBeforeStart", kFridayNight, nyDec(18, 21, 59), std::nullopt},
        // Two listed nights in a row: Saturday's early hours belong to Friday's run, its evening to its own.
        OccurrenceCase{"consecutiveNightsMorning", makeRoster({6, 7}, 1320, 360), nyDec(19, 1, 0), kFridayToSaturday},
        OccurrenceCase{"consecutiveNightsEvening", makeRoster({6, 7}, 1320, 360), nyDec(19, 22, 30),
                       DateInterval{nyDec(19, 22, 0), nyDec(20, 6, 0)}},
        OccurrenceCase{"wholeDayToMidnight", makeRoster({2}, 0, 1439), nyDec(14, 0, 0),
                       DateInterval{nyDec(14, 0, 0), nyDec(14, 23, 59)}},
        OccurrenceCase{"disabled", disabled(kWeekdays), nyDec(14, 10, 0), std::nullopt},
        OccurrenceCase{"disabledOvernight", disabled(kFridayNight), nyDec(18, 23, 0), std::nullopt},
        OccurrenceCase{"startEqualsEnd", makeRoster({1, 2, 3, 4, 5, 6, 7}, 600, 600), nyDec(14, 10, 0), std::nullopt},
        OccurrenceCase{"noDays", makeRoster({}, 540, 1020), nyDec(14, 10, 0), std::nullopt},
        // Minutes that name no clock time never produce a run.
        OccurrenceCase{"startOutOfRange", makeRoster({2}, 5000, 1020), nyDec(14, 10, 0), std::nullopt},
        OccurrenceCase{"endNegative", makeRoster({2}, 540, -5), nyDec(14, 10, 0), std::nullopt},
        // An hour beyond the range of int must not wrap around to 09:00.
        OccurrenceCase{"startHuge", makeRoster({2}, 60 * ((std::int64_t{1} << 32) + 9), 1020), nyDec(14, 10, 0),
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case here expects a run, so `expected` is not optional, and the zone is part of the case
// because the rules differ by place.
struct DaylightSavingCase {
    const char* name;
    const char* zone;
    Roster roster;
    Date at;
    DateInterval expected;
};

class DaylightSavingOccurrenceTest : public ::testing::TestWithParam<DaylightSavingCase> {};

TEST_P(DaylightSavingOccurrenceTest, UsesTheZonesRealInstants) {
    const auto& c = GetParam();
    auto found = occurrence(c.roster, c.at, Calendar::named(c.zone));
    // Stops the test here when no run is found, since the next line dereferences the optional.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.expected);
}

// Expected instants are UTC, worked out from the zone's offsets. New York: EST -5, EDT -4, spring
// forward 2026-03-08 02:00, fall back 2026-11-01 02:00. Sydney: AEST +10, AEDT +11, fall back
// 2026-04-05 03:00, spring forward 2026-10-04 02:00. All four changes happen on a Sunday (weekday 1).
INSTANTIATE_TEST_SUITE_P(
    Changes, DaylightSavingOccurrenceTest,
    ::testing::Values(
        // A 02:30 start on a spring-forward day starts at 03:00.
        DaylightSavingCase{"newYorkSpringStart", kNewYork, makeRoster({1}, 150, 360), utc(2026, 3, 8, 7, 0),
                           DateInterval{utc(2026, 3, 8, 7, 0), utc(2026, 3, 8, 10, 0)}},
        DaylightSavingCase{"sydneySpringStart", "Australia/Sydney", makeRoster({1}, 150, 360), utc(2026, 10, 3, 17, 0),
                           DateInterval{utc(2026, 10, 3, 16, 0), utc(2026, 10, 3, 19, 0)}},
        // A start in the repeated hour takes its first occurrence; the second pass is still inside the run.
        DaylightSavingCase{"newYorkFallStart", kNewYork, makeRoster({1}, 90, 240), utc(2026, 11, 1, 6, 40),
                           DateInterval{utc(2026, 11, 1, 5, 30), utc(2026, 11, 1, 9, 0)}},
        DaylightSavingCase{"sydneyFallStart", "Australia/Sydney", makeRoster({1}, 150, 300), utc(2026, 4, 4, 15, 30),
                           DateInterval{utc(2026, 4, 4, 15, 30), utc(2026, 4, 4, 19, 0)}},
        // Saturday 22:00 to Sunday 06:00 lasts 7 hours when the clocks spring forward and 9 when they fall back.
        DaylightSavingCase{"newYorkOvernightSpring", kNewYork, makeRoster({7}, 1320, 360), utc(2026, 3, 8, 9, 0),
                           DateInterval{utc(2026, 3, 8, 3, 0), utc(2026, 3, 8, 10, 0)}},
        DaylightSavingCase{"newYorkOvernightFall", kNewYork, makeRoster({7}, 1320, 360), utc(2026, 11, 1, 10, 0),
                           DateInterval{utc(2026, 11, 1, 2, 0), utc(2026, 11, 1, 11, 0)}},
        DaylightSavingCase{"sydneyOvernightSpring", "Australia/Sydney", makeRoster({7}, 1320, 360),
                           utc(2026, 10, 3, 18, 0), DateInterval{utc(2026, 10, 3, 12, 0), utc(2026, 10, 3, 19, 0)}},
        DaylightSavingCase{"sydneyOvernightFall", "Australia/Sydney", makeRoster({7}, 1320, 360),
                           utc(2026, 4, 4, 19, 30), DateInterval{utc(2026, 4, 4, 11, 0), utc(2026, 4, 4, 20, 0)}},
        // Beirut skips midnight on 2026-03-29: a Sunday shift from 00:00 starts at the jump (01:00 +03).
        DaylightSavingCase{"beirutMissingMidnight", "Asia/Beirut", makeRoster({1}, 0, 480), utc(2026, 3, 28, 23, 0),
                           DateInterval{utc(2026, 3, 28, 22, 0), utc(2026, 3, 29, 5, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RosterCalendarTest, OvernightLengthFollowsTheClockChange) {
    auto calendar = Calendar::named(kNewYork);
    Roster night = makeRoster({7}, 1320, 360);
    // 04:00 UTC is 23:00 on Saturday in March, but already midnight on Sunday in November, when
    // daylight time still applies. The second call therefore has to find the run through the day
    // before.
    auto spring = occurrence(night, utc(2026, 3, 8, 4, 0), calendar);
    auto fall = occurrence(night, utc(2026, 11, 1, 4, 0), calendar);
    auto plain = occurrence(night, localTime(kNewYork, 2026, 12, 19, 23, 0), calendar);
    ASSERT_TRUE(spring && fall && plain);
    // Real elapsed time, not the difference on the clock face: 22:00 to 06:00 always reads as
    // eight hours, but in March it runs from 03:00 to 10:00 UTC, which is seven.
    EXPECT_EQ(secondsBetween(spring->start, spring->end), 7 * 3600.0);
    EXPECT_EQ(secondsBetween(fall->start, fall->end), 9 * 3600.0);
    EXPECT_EQ(secondsBetween(plain->start, plain->end), 8 * 3600.0);
}

// Break times are minutes after midnight, `lunch` switches the break on, and `hour` and `minute`
// give the clock time that is asked about.
struct LunchCase {
    std::int64_t lunchStart;
    std::int64_t lunchEnd;
    bool lunch;
    int hour;
    int minute;
    bool expected;
};

class LunchTest : public ::testing::TestWithParam<LunchCase> {};

TEST_P(LunchTest, LooksOnlyAtTheClockTime) {
    const auto& c = GetParam();
    Roster roster = disabled(makeRoster({}, 540, 1020)); // days and enabled play no part
    roster.lunch = c.lunch;
    roster.lunchStart = c.lunchStart;
    roster.lunchEnd = c.lunchEnd;
    // The extra 30 seconds show that the time is not rounded to the nearest minute: 11:59:30 is
    // not yet lunch and 12:59:30 still is.
    EXPECT_EQ(isLunch(roster, nyDec(15, c.hour, c.minute, 30), Calendar::named(kNewYork)), c.expected)
        << c.lunchStart << "-" << c.lunchEnd << " at " << c.hour << ":" << c.minute;
}

// Like a run, the break includes its start and excludes its end, so 12:00 counts and 13:00 does
// not. From 1410 to 30 it crosses midnight (23:30 to 00:30): 23:45 and 00:15 are inside, 12:00 is
// outside. Equal start and end give an empty break, not a whole day.
INSTANTIATE_TEST_SUITE_P(
    Breaks, LunchTest,
    ::testing::Values(LunchCase{720, 780, true, 11, 59, false}, LunchCase{720, 780, true, 12, 0, true},
                      LunchCase{720, 780, true, 12, 59, true}, LunchCase{720, 780, true, 13, 0, false},
                      LunchCase{1410, 30, true, 23, 45, true}, LunchCase{1410, 30, true, 0, 15, true},
                      LunchCase{1410, 30, true, 0, 30, false}, LunchCase{1410, 30, true, 12, 0, false},
                      LunchCase{1410, 30, true, 23, 29, false}, LunchCase{720, 780, false, 12, 30, false},
                      LunchCase{720, 720, true, 12, 0, false}));

TEST(RosterCalendarTest, LunchReadsTheCalendarsZone) {
    // The default break from 12:00 to 13:00 is enough here, as only the zone changes between the
    // two calls.
    Roster roster;
    Date instant = utc(2026, 12, 15, 17, 30); // 12:30 in New York, 04:30 in Sydney
    EXPECT_TRUE(isLunch(roster, instant, Calendar::named(kNewYork)));
    EXPECT_FALSE(isLunch(roster, instant, Calendar::named("Australia/Sydney")));
}

class NextRosterDescriptionTest : public ::testing::Test {
protected:
    // Fixes the zone and the format, so that a test reads as rosters and a moment in, sentence
    // out.
    std::string describe(const std::vector<Roster>& rosters, Date now) const {
        return nextRosterDescription(rosters, Calendar::named(kNewYork), now, format);
    }

    // The date wording in the expected sentences, such as "Dec 14, 2026 at 9:00 AM", depends on
    // this format.
    SimLocaleFormat format;
};

TEST_F(NextRosterDescriptionTest, NamesTheNextStartStrictlyAfterNow) {
    std::vector<Roster> rosters = {kWeekdays};
    EXPECT_EQ(describe(rosters, nyDec(14, 8, 0)), "Next roster start: Dec 14, 2026 at 9:00 AM.");
    // A start equal to now is already past, so Monday at 09:00 yields Tuesday.
    EXPECT_EQ(describe(rosters, nyDec(14, 9, 0)), "Next roster start: Dec 15, 2026 at 9:00 AM.");
    // Friday's start has gone by and the weekend is not listed, which leads to Monday the 21st.
    EXPECT_EQ(describe(rosters, nyDec(18, 10, 0)), "Next roster start: Dec 21, 2026 at 9:00 AM.");
}

TEST_F(NextRosterDescriptionTest, TakesTheEarliestOfSeveralRosters) {
    Roster late = makeRoster({2}, 1080, 1200);
    Roster early = makeRoster({3}, 420, 480);
    Roster sameDayEarlier = makeRoster({2}, 600, 700);
    // The earliest start is last in the list, so taking the first roster that matches would give
    // 18:00 instead of 10:00.
    EXPECT_EQ(describe({late, early, sameDayEarlier}, nyDec(14, 8, 0)), "Next roster start: Dec 14, 2026 at 10:00 AM.");
    // The 18:00 run is still going at 19:00, but its start has passed, so Tuesday's 07:00 comes
    // next.
    EXPECT_EQ(describe({late, early}, nyDec(14, 19, 0)), "Next roster start: Dec 15, 2026 at 7:00 AM.");
}

// The seventh following day is the same weekday as today. Without it, a roster with a single
// listed day would have no next start once today's had passed.
TEST_F(NextRosterDescriptionTest, SearchesTodayAndTheSevenFollowingDays) {
    // Monday only, asked on Monday after the start: the next one is a week later.
    EXPECT_EQ(describe({makeRoster({2}, 540, 600)}, nyDec(14, 10, 0)), "Next roster start: Dec 21, 2026 at 9:00 AM.");
    // A running overnight roster is described by its next start, and start == end still counts.
    EXPECT_EQ(describe({makeRoster({6}, 1320, 360)}, nyDec(18, 23, 0)), "Next roster start: Dec 25, 2026 at 10:00 PM.");
    // This differs from occurrence, which finds no run at all when the two times are equal.
    EXPECT_EQ(describe({makeRoster({2}, 600, 600)}, nyDec(14, 8, 0)), "Next roster start: Dec 14, 2026 at 10:00 AM.");
}

// Three separate ways to have no start: an empty list, a disabled roster, and an enabled roster
// without weekdays.
TEST_F(NextRosterDescriptionTest, SaysSoWhenNothingIsUpcoming) {
    EXPECT_EQ(describe({}, nyDec(14, 8, 0)), "No upcoming roster shifts.");
    EXPECT_EQ(describe({disabled(kWeekdays)}, nyDec(14, 8, 0)), "No upcoming roster shifts.");
    EXPECT_EQ(describe({makeRoster({}, 540, 1020)}, nyDec(14, 8, 0)), "No upcoming roster shifts.");
}

// The description must agree with occurrence, which also begins such a run at the jump.
TEST_F(NextRosterDescriptionTest, SkippedStartTimeShowsTheJump) {
    // 02:30 on the spring-forward Sunday is shown as 3:00 AM.
    EXPECT_EQ(describe({makeRoster({1}, 150, 360)}, localTime(kNewYork, 2026, 3, 7, 12, 0)),
              "Next roster start: Mar 8, 2026 at 3:00 AM.");
}

} // namespace
} // namespace dorvo
