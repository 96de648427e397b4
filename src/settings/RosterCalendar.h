// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/LocaleFormat.h"
#include "settings/Calendar.h"
#include "settings/Roster.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// One concrete run of a roster: from `start` (inclusive) to `end` (exclusive).
struct DateInterval {
    Date start;
    Date end;

    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

// The run of `roster` that covers `at`, if any. An overnight roster (end before start) belongs to its
// starting day, so its early-morning part is found through the day before.
std::optional<DateInterval> occurrence(const Roster& roster, Date at, const Calendar& calendar);

// Whether `at`'s local clock time lies in the roster's lunch break (which may wrap past midnight).
// Looks only at the clock time, not at the roster's days or whether it is enabled.
bool isLunch(const Roster& roster, Date at, const Calendar& calendar);

// "Next roster start: <date and time>." for the earliest enabled roster start strictly after `now`
// within today and the seven following days, or "No upcoming roster shifts.".
std::string nextRosterDescription(const std::vector<Roster>& rosters, const Calendar& calendar, Date now,
                                  const LocaleFormat& format);

} // namespace dorvo
