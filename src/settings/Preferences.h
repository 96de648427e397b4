// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/AppRule.h"
#include "settings/Choices.h"
#include "settings/Roster.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvo {

// How and when Dorvo keeps the computer awake. Plain value; the allowed values are enforced by
// SettingsSafety, not here (a choice may hold a stored text that spells none of its values). Field order is the JSON
// encoder's order.
struct Preferences {
    Choice<Mode> mode = Mode::Wiggle;
    bool displayAwake = false;
    std::int64_t idleSeconds = 10;
    Choice<Pattern> pattern = Pattern::Horizontal;
    ScreenChoice screen = ScreenChoice::cursorScreen();
    bool customRegion = false;
    double regionX = 0;
    double regionY = 0;
    double regionWidth = 600;
    double regionHeight = 400;
    bool acOnly = false;
    std::int64_t batteryCutoff = 15;
    bool respectLowPower = true;
    Choice<Shortcut> hotkey = Shortcut::None;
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
