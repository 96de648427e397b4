// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/SysfsPowerSupplies.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace dorvo {

namespace {

namespace fs = std::filesystem;

// The first line of an attribute file, without surrounding blanks; absent when it cannot be read.
std::optional<std::string> attribute(const fs::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string line;
    // An empty file fails here and is absent, while a blank first line gives an empty string
    // below.
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string{};
    }
    // Both ends are inclusive, hence the + 1: in " 87 " the first is 1 and the last is 2, so two
    // characters are kept.
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    std::int64_t value = 0;
    if (!text || text->empty()) {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Text left over after the number, as in "87%", or a number out of range makes the value
    // absent.
    if (error != std::errc{} || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

// What is kept of a battery until all supplies are read; its power state depends on supplies that
// may sort after it.
struct Battery {
    std::optional<std::int64_t> capacity;
    bool discharging = false;
};

} // namespace

std::optional<std::vector<PowerSourceDescription>> readSysfsPowerSupplies(const fs::path& root) {
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> supplies;
    for (const fs::directory_entry& entry : entries) {
        supplies.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the same order on each call.
    std::sort(supplies.begin(), supplies.end());

    std::vector<Battery> batteries;
    bool mainsListed = false;
    bool mainsOnline = false;
    for (const fs::path& supply : supplies) {
        // A supply without a readable type gets an empty one and is skipped below.
        const std::string type = attribute(supply, "type").value_or("");
        if (type == "Mains" || type == "USB") {
            mainsListed = true;
            // One online supply is enough; a missing or unreadable "online" counts as offline.
            mainsOnline = mainsOnline || integer(attribute(supply, "online")).value_or(0) == 1;
            continue;
        }
        if (type != "Battery" && type != "UPS") {
            continue;
        }
        // A mouse's or headset's battery ("Device" scope) says nothing about what powers this machine.
        if (attribute(supply, "scope") == "Device" || integer(attribute(supply, "present")) == 0) {
            // An absent optional equals neither value, so a battery without "scope" or "present"
            // files is kept.
            continue;
        }
        batteries.push_back(
            Battery{integer(attribute(supply, "capacity")), attribute(supply, "status") == "Discharging"});
    }

    const bool anyDischarging =
        std::any_of(batteries.begin(), batteries.end(), [](const Battery& b) { return b.discharging; });
    // A listed mains supply overrides the batteries' own status: with it offline, even a battery
    // that reads "Full" counts as battery power. The answer is shared by all entries.
    const bool onAC = mainsListed ? mainsOnline : !anyDischarging;
    std::vector<PowerSourceDescription> sources;
    for (const Battery& battery : batteries) {
        sources.push_back(PowerSourceDescription{battery.capacity, std::int64_t{100},
                                                 onAC ? PowerSourceState::ACPower : PowerSourceState::BatteryPower});
    }
    return sources;
}

} // namespace dorvo
