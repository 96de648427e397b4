// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PowerSnapshot.h"

#include <limits>

namespace dorvo {

PowerSnapshot PowerSnapshot::current(const PowerSources& sources) {
    std::optional<std::vector<PowerSourceDescription>> list = sources.powerSources();
    if (!list) {
        // The default snapshot, on mains at 100, trips neither the mains guard nor the battery
        // cutoff in `blocked`, so an absent list leaves only the low-power check.
        return PowerSnapshot{};
    }
    for (const PowerSourceDescription& source : *list) {
        // A maximum of zero would divide by zero below. A source skipped here leaves the decision
        // to the next one.
        if (!source.currentCapacity || !source.maxCapacity || *source.maxCapacity < 1) {
            continue;
        }
        bool onAC = source.powerSourceState == PowerSourceState::ACPower;
        // Widened so that no reported capacity can overflow the product.
        __int128 percent = static_cast<__int128>(*source.currentCapacity) * 100 / *source.maxCapacity;
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
        // Clamped while still 128 bits wide, because the cast below would not keep a larger value.
        percent = percent > kMax ? kMax : (percent < kMin ? kMin : percent);
        return PowerSnapshot{onAC, static_cast<std::int64_t>(percent)};
    }
    return PowerSnapshot{};
}

std::optional<std::string> PowerSnapshot::blocked(const Preferences& preferences, bool lowPower,
                                                  std::string_view lowPowerReason) const {
    // With `acOnly` set, the cutoff is not consulted. Otherwise it is inclusive: at a cutoff of
    // 20, 209 of 1000 truncates to 20 and blocks, while 210 gives 21 and does not.
    if (preferences.acOnly) {
        if (!onAC) {
            return "Waiting for mains power.";
        }
    } else if (!onAC && preferences.batteryCutoff >= percent) {
        return "Battery at " + std::to_string(percent) + "% — saving the last bit.";
    }
    if (lowPower && preferences.respectLowPower) {
        return std::string(lowPowerReason);
    }
    return std::nullopt;
}

} // namespace dorvo
