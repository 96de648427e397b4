// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace dorvo {

using Date = std::chrono::system_clock::time_point;

// Wall time and system uptime. Main thread only.
class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock instant.
    virtual Date now() const = 0;
    // Seconds since the system started; monotonic, the time base of input-event timestamps.
    virtual double uptime() const = 0;
    // IANA name of the user's current time zone, e.g. "Europe/Berlin".
    virtual std::string timeZoneName() const = 0;
};

// Seconds between two instants as a double (b - a).
inline double secondsBetween(Date a, Date b) {
    return std::chrono::duration<double>(b - a).count();
}

// An instant moved by a number of seconds.
inline Date addSeconds(Date date, double seconds) {
    return date + std::chrono::round<Date::duration>(std::chrono::duration<double>(seconds));
}

// Seconds since 1970-01-01 00:00 UTC.
inline double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

inline Date dateFromSecondsSince1970(double seconds) {
    return Date{} + std::chrono::round<Date::duration>(std::chrono::duration<double>(seconds));
}

} // namespace dorvo
