// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimLocaleFormat.h"

#include <array>
#include <cstdio>

namespace dorvo {

std::string SimLocaleFormat::shortTime(const LocalDateTime& time) const {
    // Hours 0 and 12 both leave remainder 0 and are shown as 12: 0:05 gives "12:05 AM", 15:45
    // gives "3:45 PM".
    int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour12, time.minute, time.hour < 12 ? "AM" : "PM");
    return buffer;
}

std::string SimLocaleFormat::abbreviatedDateTime(const LocalDateTime& time) const {
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 is shown as Jan, which keeps the index month - 1 within the table's
    // 0 to 11.
    int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %d, %d at ", months[month - 1], time.day, time.year);
    return buffer + shortTime(time);
}

} // namespace dorvo
