// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"
#include "settings/Preferences.h"
#include "settings/Profile.h"

#include <string>
#include <string_view>

namespace dorvo::settingstest {

// Shared helpers for the settings tests: text to Bytes and back, a Uuid from a literal, and a
// richly filled Preferences. The byte helpers copy without checking the encoding, so deliberately
// broken UTF-8 passes through them unchanged.
inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The parse result is dereferenced unchecked, so the text must be a valid id.
inline Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

// Preferences with every field away from its default, two rules and two rosters.
inline Preferences busyPreferences() {
    Preferences p;
    p.mode = Mode::Both;
    p.displayAwake = true;
    p.idleSeconds = 42;
    p.pattern = Pattern::Circle;
    p.screen = ScreenChoice::display(2);
    p.customRegion = true;
    p.regionX = -12.5;
    p.regionY = 0.1;
    p.regionWidth = 1234.000001;
    // Values stay within the validator's limits (here 100000), because the validation tests start
    // from this record and require it to pass.
    p.regionHeight = 99999.75;
    p.acOnly = true;
    p.batteryCutoff = 90;
    p.respectLowPower = false;
    p.hotkey = Shortcut::ControlOptionShiftW;
    p.notify = true;
    p.displayTrigger = true;
    // The slash, the quotes and the Ω exercise string escaping.
    p.volumeTrigger = "Backup/Disk \"Ω\"";
    p.endWithApp = "com.example.Editor";
    p.rules = {AppRule("Café / Bar", "com.example.Cafe", RuleAction::PauseWhenFrontmost, false,
                       uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")),
               AppRule("Term", "org.example.Term")};
    Roster overnight;
    overnight.enabled = false;
    overnight.days = {7, 1};
    overnight.start = 1320;
    overnight.end = 360;
    overnight.lunch = false;
    overnight.lunchStart = 0;
    overnight.lunchEnd = 1439;
    p.rosters = {overnight, Roster()};
    return p;
}

} // namespace dorvo::settingstest
