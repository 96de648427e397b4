// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>

// The ranges the settings must stay within. The settings checks accept values inside them, the store clamps the
// scalar settings into them on reading, applying a profile clamps into them, and the controls offer only them.
namespace dorvo {

// The whole numbers from `minimum` to `maximum`, both included.
struct Range {
    std::int64_t minimum;
    std::int64_t maximum;

    constexpr bool contains(std::int64_t value) const { return value >= minimum && value <= maximum; }
    constexpr std::int64_t clamp(std::int64_t value) const { return std::clamp(value, minimum, maximum); }
};

inline constexpr Range kIntervalRange{5, 3600};      // seconds between pointer movements
inline constexpr std::int64_t kDefaultInterval = 30; // what an absent or zero stored interval reads as
inline constexpr Range kDistanceRange{1, 20};        // points per movement
inline constexpr Range kShiftRange{0, 1440};         // shift length in minutes; 0 is no set end
inline constexpr Range kBreakRange{1, 1440};         // a snooze or an extension, in minutes
inline constexpr Range kIdleSecondsRange{2, 600};    // seconds without input before the pointer moves again
inline constexpr Range kBatteryCutoffRange{0, 90};   // battery percentage at or below which a shift waits
inline constexpr Range kMinuteOfDayRange{0, 1439};   // roster times, minutes after local midnight
inline constexpr Range kWeekdayRange{1, 7};          // roster days, 1 = Sunday
inline constexpr Range kDisplayNumberRange{1, 32};   // "Display <number>"
inline constexpr double kMaximumCoordinate = 100000; // absolute value of a region coordinate or extent, points
inline constexpr double kMinimumExtent = 1;          // region width and height, points

} // namespace dorvo
