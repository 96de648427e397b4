// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"

#include <date/date.h>
#include <date/tz.h>
#include <string_view>

namespace dorvo::testing {

// An instant given in UTC.
inline Date utc(int year, unsigned month, unsigned day, int hour, int minute, int second = 0) {
    auto days = date::sys_days{date::year{year} / date::month{month} / date::day{day}};
    return Date{days + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second}};
}

// An instant given as an ordinary (neither skipped nor repeated) local clock reading in `zone`.
inline Date localTime(std::string_view zone, int year, unsigned month, unsigned day, int hour, int minute,
                      int second = 0) {
    auto days = date::local_days{date::year{year} / date::month{month} / date::day{day}};
    auto local = days + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second};
    return Date{date::locate_zone(zone)->to_sys(local)};
}

} // namespace dorvo::testing
