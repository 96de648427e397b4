// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Uuid.h"

#include <cstdint>
#include <vector>

namespace dorvo {

// One weekly scheduled shift. Times are minutes after local midnight; days 1 = Sunday to 7 = Saturday.
// An `end` before `start` ends on the next day; `end` equal to `start` never runs. The calendar
// functions (occurrence, lunch) live in RosterCalendar.h.
struct Roster {
    Uuid id = Uuid::random();
    bool enabled = true;
    std::vector<std::int64_t> days = {2, 3, 4, 5, 6};
    std::int64_t start = 540;
    std::int64_t end = 1020;
    bool lunch = true;
    std::int64_t lunchStart = 720;
    std::int64_t lunchEnd = 780;

    friend bool operator==(const Roster& a, const Roster& b) = default;
};

} // namespace dorvo
