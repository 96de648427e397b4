// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Preferences.h"

namespace dorvo {

// A named snapshot of the preferences with the three scalar settings kept outside them. No equality.
struct Profile {
    Uuid id = Uuid::random();
    std::string name;
    Preferences preferences;
    std::int64_t interval = 30; // seconds between pointer movements
    std::int64_t distance = 1;  // points per movement
    std::int64_t shift = 0;     // minutes; 0 = no set end

    Profile() = default;
    Profile(std::string name, Preferences preferences, std::int64_t interval, std::int64_t distance,
            std::int64_t shift, Uuid id = Uuid::random())
        : id(id), name(std::move(name)), preferences(std::move(preferences)), interval(interval), distance(distance),
          shift(shift) {}
};

// The exported record (format 1). No equality.
struct SettingsArchive {
    std::int64_t format = 1;
    Preferences preferences;
    std::vector<Profile> profiles;
    std::int64_t interval = 30;
    std::int64_t distance = 1;
    std::int64_t shift = 0;
    Choice<AppAppearance> appearance = AppAppearance::System;
};

} // namespace dorvo
