// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace dorvo {

// A wall-clock reading in some time zone: the calendar's fields of one instant.
struct LocalDateTime {
    int year = 1970;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59
    int weekday = 5; // 1 Sunday to 7 Saturday
};

// The user's locale's date and time formats. Main thread only.
class LocaleFormat {
public:
    virtual ~LocaleFormat() = default;
    // A short time of day, e.g. "3:45 PM" in US English or "15:45" in German.
    virtual std::string shortTime(const LocalDateTime& time) const = 0;
    // An abbreviated date with a short time, e.g. "Dec 14, 2026 at 9:00 AM" in US English.
    virtual std::string abbreviatedDateTime(const LocalDateTime& time) const = 0;
    // The pattern a date-and-time field shows its value in, the same style as abbreviatedDateTime: Qt's pattern
    // letters (d, MMM, yyyy, h, H, mm, AP) and quoted literal text, e.g. "MMM d, yyyy 'at' h:mm AP". No seconds.
    virtual std::string dateTimeFieldFormat() const = 0;
};

} // namespace dorvo
