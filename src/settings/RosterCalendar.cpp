// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/RosterCalendar.h"

#include <algorithm>

namespace dorvo {

namespace {

// Days are stored as 64-bit integers, so the weekday is widened before the search. An empty day
// list matches nothing, and the roster then never runs.
bool listsWeekday(const Roster& roster, int weekday) {
    return std::find(roster.days.begin(), roster.days.end(), static_cast<std::int64_t>(weekday)) != roster.days.end();
}

// `day`'s local day at the clock time `minutes` after midnight; absent when the minutes name no clock time.
std::optional<Date> timeOnDay(const Calendar& calendar, Date day, std::int64_t minutes) {
    // Division truncates toward zero, so -30 gives hour 0 and minute -30; the separate minute test
    // catches that. 1439 gives 23:59, while 1440 gives hour 24 and is refused.
    auto hour = minutes / 60;
    auto minute = minutes % 60;
    if (hour < 0 || hour > 23 || minute < 0) {
        return std::nullopt;
    }
    return calendar.settingTime(day, static_cast<int>(hour), static_cast<int>(minute));
}

} // namespace

std::optional<DateInterval> occurrence(const Roster& roster, Date at, const Calendar& calendar) {
    if (!roster.enabled || roster.start == roster.end) {
        return std::nullopt;
    }
    bool overnight = roster.start > roster.end;
    Date today = calendar.startOfDay(at);
    // Yesterday is tried first because an overnight run may still be going. With start 1320 and
    // end 360, Tuesday 02:00 is covered by Monday's run, provided Monday is listed; Tuesday need
    // not be.
    for (int offset : {-1, 0}) {
        Date day = calendar.addingDays(today, offset);
        if (!listsWeekday(roster, calendar.weekday(day))) {
            continue;
        }
        auto start = timeOnDay(calendar, day, roster.start);
        if (!start) {
            continue;
        }
        // The end is a clock time on its own day, not the start plus a duration.
        Date endDay = overnight ? calendar.addingDays(day, 1) : day;
        auto end = timeOnDay(calendar, endDay, roster.end);
        if (!end) {
            continue;
        }
        if (*start <= at && at < *end) {
            return DateInterval{*start, *end};
        }
    }
    return std::nullopt;
}

bool isLunch(const Roster& roster, Date at, const Calendar& calendar) {
    if (!roster.lunch || roster.lunchStart == roster.lunchEnd) {
        return false;
    }
    auto local = calendar.local(at);
    std::int64_t minutes = local.hour * 60 + local.minute;
    if (roster.lunchStart < roster.lunchEnd) {
        return roster.lunchStart <= minutes && minutes < roster.lunchEnd;
    }
    // The break wraps past midnight: with 1410 to 30, both 23:45 and 00:15 match, but 00:30 does
    // not.
    return minutes >= roster.lunchStart || minutes < roster.lunchEnd;
}

std::string nextRosterDescription(const std::vector<Roster>& rosters, const Calendar& calendar, Date now,
                                  const LocaleFormat& format) {
    Date today = calendar.startOfDay(now);
    // Offset 7 reaches the same weekday again: for a Monday-only roster starting at 540, asking on
    // Monday at 10:00 skips today's start and finds next Monday's.
    for (int offset = 0; offset <= 7; ++offset) {
        Date day = calendar.addingDays(today, offset);
        int weekday = calendar.weekday(day);
        std::optional<Date> earliest;
        for (const auto& roster : rosters) {
            if (!roster.enabled || !listsWeekday(roster, weekday)) {
                continue;
            }
            auto start = timeOnDay(calendar, day, roster.start);
            if (start && *start > now && (!earliest || *start < *earliest)) {
                earliest = start;
            }
        }
        // Days are visited in order, so the first day with a start ends the search.
        if (earliest) {
            return "Next roster start: " + format.abbreviatedDateTime(calendar.local(*earliest)) + ".";
        }
    }
    return "No upcoming roster shifts.";
}

} // namespace dorvo
