// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerSources.h"
#include "settings/Preferences.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvo {

// Mains and battery state at one moment. Without battery information: on mains at 100 percent.
struct PowerSnapshot {
    bool onAC = true;
    std::int64_t percent = 100; // current capacity × 100 ÷ maximum capacity, truncated

    // Reads the power sources now: the first source that reports both capacities (maximum at least 1) decides.
    static PowerSnapshot current(const PowerSources& sources);

    // The reason the power guards of `preferences` hold a shift back ("Waiting for mains power.", "Battery at
    // N% — saving the last bit.", `lowPowerReason`), or absent. `lowPowerReason` names the platform's
    // power-saving setting.
    std::optional<std::string> blocked(const Preferences& preferences, bool lowPower,
                                       std::string_view lowPowerReason = kLowPowerReason) const;

    static constexpr std::string_view kLowPowerReason = "Low Power Mode is on.";

    friend bool operator==(const PowerSnapshot&, const PowerSnapshot&) = default;
};

} // namespace dorvo
