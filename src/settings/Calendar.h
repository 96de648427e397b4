// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/LocaleFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace dorvo {

// The Gregorian calendar in one IANA time zone (from the system's zoneinfo): local fields of an
// instant, local days and clock times set on a day. Cheap to copy; main thread only.
class Calendar {
public:
    // The calendar in the named zone, e.g. "Europe/Berlin". Throws std::runtime_error for an unknown zone.
    static Calendar named(std::string_view ianaName);
    // The calendar in the system's current zone (UTC when the system names none).
    static Calendar current();

    // The local clock reading of `date` in this zone.
    LocalDateTime local(Date date) const;
    // The first instant of `date`'s local day. On a day whose midnight does not exist this is the
    // instant the clock jumps to; on a day whose midnight repeats, the first midnight.
    Date startOfDay(Date date) const;
    // `date` moved by whole days, keeping the local clock time. A clock time that does not exist on
    // the new day moves forward by the length of the gap; a repeated one takes its first occurrence.
    Date addingDays(Date date, int days) const;
    // The local weekday of `date`, 1 Sunday to 7 Saturday.
    int weekday(Date date) const;
    // `day`'s local day at hour:minute:00. A time that does not exist (the clock jumps over it) gives
    // the next existing time, the instant of the jump; a repeated time gives its first occurrence.
    // Absent when hour is outside 0...23 or minute outside 0...59.
    std::optional<Date> settingTime(Date day, int hour, int minute) const;
    // The zone's IANA name.
    const std::string& name() const { return name_; }

private:
    Calendar(const date::time_zone* zone, std::string name) : zone_(zone), name_(std::move(name)) {}

    const date::time_zone* zone_;
    std::string name_;
};

} // namespace dorvo
