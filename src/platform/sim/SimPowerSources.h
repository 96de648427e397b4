// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerSources.h"

namespace dorvo {

// Scripted power: at first a machine without power-source information (on mains) and Low Power Mode off.
class SimPowerSources : public PowerSources {
public:
    std::optional<std::vector<PowerSourceDescription>> powerSources() const override { return sources_; }
    bool lowPowerModeEnabled() const override { return lowPower_; }

    // One battery with these capacities, on mains or not.
    void setBattery(std::int64_t currentCapacity, std::int64_t maxCapacity, bool onAC) {
        sources_ = std::vector<PowerSourceDescription>{PowerSourceDescription{
            currentCapacity, maxCapacity, onAC ? PowerSourceState::ACPower : PowerSourceState::BatteryPower}};
    }
    // A battery at `percent` of a 100 capacity.
    void setBatteryPercent(std::int64_t percent, bool onAC) { setBattery(percent, 100, onAC); }
    // Any list of sources, or none at all.
    void setSources(std::optional<std::vector<PowerSourceDescription>> sources) { sources_ = std::move(sources); }
    void setLowPowerMode(bool on) { lowPower_ = on; }

private:
    std::optional<std::vector<PowerSourceDescription>> sources_;
    bool lowPower_ = false;
};

} // namespace dorvo
