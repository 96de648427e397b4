// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerSources.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace dorvo {

// The kernel's power-supply folder (/sys/class/power_supply), read as power sources: one entry per present
// battery or UPS in name order, its charge as "capacity" percent of 100, on mains while a mains or USB supply
// is online (or, with no such supply listed, while the battery is not discharging). An empty list when no
// battery is present (mains at 100 %); absent when the folder cannot be read. Reads the files on every call.
std::optional<std::vector<PowerSourceDescription>> readSysfsPowerSupplies(const std::filesystem::path& root);

} // namespace dorvo
