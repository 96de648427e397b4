// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Calendar.h"

#include <date/date.h>
#include <date/tz.h>
#include <stdexcept>

namespace dorvo {

namespace {

using LocalTime = date::local_time<Date::duration>;

// What to do with a local clock time that the zone skips.
enum class Gap {
    jumpTarget, // the instant the clock jumps to
    shiftByGap, // the time read with the offset before the jump, i.e. moved forward by the gap's length
};

Date resolve(const date::time_zone& zone, LocalTime local, Gap gap) {
    auto info = zone.get_info(local);
    if (info.result == date::local_info::nonexistent && gap == Gap::jumpTarget) {
        return Date{info.first.end};
    }
    // Unique, repeated (the offset before the change gives the earlier occurrence) or skipped and read
    // with the offset before the jump.
    return Date{local.time_since_epoch() - info.first.offset};
}

} // namespace

Calendar Calendar::named(std::string_view ianaName) {
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(ianaName);
    } catch (const std::exception&) {
        zone = nullptr;
    }
    if (zone == nullptr) {
        throw std::runtime_error("unknown time zone: " + std::string(ianaName));
    }
    return Calendar(zone, std::string(ianaName));
}

Calendar Calendar::current() {
    const date::time_zone* zone = nullptr;
    try {
        zone = date::current_zone();
    } catch (const std::exception&) {
        zone = nullptr;
    }
    if (zone == nullptr) {
        return named("UTC");
    }
    return Calendar(zone, std::string(zone->name()));
}

LocalDateTime Calendar::local(Date when) const {
    auto localTime = zone_->to_local(date::floor<std::chrono::seconds>(when));
    auto day = date::floor<date::days>(localTime);
    date::year_month_day ymd{day};
    date::hh_mm_ss<std::chrono::seconds> clock{localTime - day};
    LocalDateTime result;
    result.year = static_cast<int>(ymd.year());
    result.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    result.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    result.hour = static_cast<int>(clock.hours().count());
    result.minute = static_cast<int>(clock.minutes().count());
    result.second = static_cast<int>(clock.seconds().count());
    result.weekday = static_cast<int>(date::weekday{day}.c_encoding()) + 1;
    return result;
}

Date Calendar::startOfDay(Date when) const {
    auto day = date::floor<date::days>(zone_->to_local(when));
    return resolve(*zone_, LocalTime{day}, Gap::jumpTarget);
}

Date Calendar::addingDays(Date when, int days) const {
    auto moved = zone_->to_local(when) + date::days{days};
    return resolve(*zone_, moved, Gap::shiftByGap);
}

int Calendar::weekday(Date when) const {
    auto day = date::floor<date::days>(zone_->to_local(when));
    return static_cast<int>(date::weekday{day}.c_encoding()) + 1;
}

std::optional<Date> Calendar::settingTime(Date day, int hour, int minute) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    auto localDay = date::floor<date::days>(zone_->to_local(day));
    auto local = LocalTime{localDay} + std::chrono::hours{hour} + std::chrono::minutes{minute};
    return resolve(*zone_, local, Gap::jumpTarget);
}

} // namespace dorvo
