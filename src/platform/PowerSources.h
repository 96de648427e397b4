// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvo {

// What feeds the machine, as a power source reports it.
enum class PowerSourceState {
    ACPower,      // mains (or a USB supply)
    BatteryPower, // the battery or UPS itself
};

// The description of one power source (a battery or a UPS), with whatever it reports; a value the source
// does not report, or reports in another type, is absent.
struct PowerSourceDescription {
    std::optional<std::int64_t> currentCapacity;      // "Current Capacity"
    std::optional<std::int64_t> maxCapacity;          // "Max Capacity"
    std::optional<PowerSourceState> powerSourceState; // "Power Source State"

    friend bool operator==(const PowerSourceDescription&, const PowerSourceDescription&) = default;
};

// Mains, battery and the low-power setting. Main thread only. Each call answers at once with the latest reading:
// a backend may serve it from a cache that the system's change signals keep current, never from a wait on a
// service.
class PowerSources {
public:
    virtual ~PowerSources() = default;
    // The power sources in the system's order; absent when no power-source information exists at all.
    virtual std::optional<std::vector<PowerSourceDescription>> powerSources() const = 0;
    // Whether the low-power mode is on (on Linux: the "power-saver" power profile).
    virtual bool lowPowerModeEnabled() const = 0;
};

} // namespace dorvo
