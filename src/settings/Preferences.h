#pragma once

#include "settings/AppRule.h"
#include "settings/Roster.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// The three values of `Preferences::mode`: move the pointer, hold the idle-sleep inhibitor, or both.
inline constexpr std::string_view kModeWiggle = "Wiggle";
inline constexpr std::string_view kModeQuiet = "Quiet keep awake";
inline constexpr std::string_view kModeBoth = "Both";

// How and when Dorvo keeps the computer awake. Plain value; the allowed values are enforced by
// SettingsSafety, not here. Field order is the JSON encoder's order.
struct Preferences {
    std::string mode = "Wiggle";
    bool displayAwake = false;
    std::int64_t idleSeconds = 10;
    std::string pattern = "Horizontal";
    std::string screen = "Cursor's screen";
    bool customRegion = false;
    double regionX = 0;
    double regionY = 0;
    double regionWidth = 600;
    double regionHeight = 400;
    bool acOnly = false;
    std::int64_t batteryCutoff = 15;
    bool respectLowPower = true;
    std::string hotkey = "None";
    bool notify = false;
    bool displayTrigger = false;
    std::string volumeTrigger;
    std::string endWithApp;
    std::vector<AppRule> rules;
    std::vector<Roster> rosters;

    // Every field equal, in order; strings compare canonically (NFC and NFD forms are equal).
    friend bool operator==(const Preferences& a, const Preferences& b);
};

} // namespace dorvo
