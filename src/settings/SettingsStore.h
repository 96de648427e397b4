// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "settings/Preferences.h"
#include "settings/Profile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The settings' side of the user defaults: the keys, reading each value back with its fall-back and
// clamping, and storing the two JSON blobs only when their value is valid and encodable. Reads never
// write. The scalar settings are written unchanged through Defaults::setInteger/setString/setBool.
//
// A stored blob that fails the checks (damaged, or written by a newer Dorvo) loads as the fall-back, and
// before a new value replaces it, it is kept under a key of its own, `<key>.rejected-<UTC time>` (with
// "-2", "-3", ... when that key is taken), never replacing an earlier one; a line on standard error says
// which key holds it.
namespace dorvo::SettingsStore {

inline constexpr std::string_view kPreferencesKey = "dorvo.preferences.v5";
inline constexpr std::string_view kProfilesKey = "dorvo.profiles.v5";
inline constexpr std::string_view kIntervalKey = "interval";
inline constexpr std::string_view kDistanceKey = "distance";
inline constexpr std::string_view kShiftKey = "shift";
inline constexpr std::string_view kAppearanceKey = "appearance";
inline constexpr std::string_view kStartupTipDismissedKey = "startupTipDismissed";

// The stored preferences when present, structurally sound, decodable and valid; otherwise Preferences().
Preferences loadPreferences(const Defaults& defaults);
// The stored profile list when present, sound, decodable and valid as a whole; otherwise the empty list.
std::vector<Profile> loadProfiles(const Defaults& defaults);

// Stores `profiles` when the list is valid and encodes; otherwise the previous stored list stays. `now`
// dates the key of a rejected blob kept aside.
void persistProfiles(Defaults& defaults, const std::vector<Profile>& profiles, Date now);
// Stores `preferences` when valid and encodable; otherwise the previous stored value stays. `now` dates
// the key of a rejected blob kept aside.
void storePreferences(Defaults& defaults, const Preferences& preferences, Date now);

// The key `<key>.rejected-<UTC time>` a rejected blob stored under `key` is kept under at `now`
// ("dorvo.profiles.v5.rejected-20251217T100000Z"), before any "-2" suffix.
std::string rejectedKey(std::string_view key, Date now);

// Seconds between pointer movements: a stored 0 or an absent key gives kDefaultInterval (30), then clamped to
// kIntervalRange (5...3600).
std::int64_t loadInterval(const Defaults& defaults);
// Points per movement, clamped to kDistanceRange, 1...20 (absent reads as 0 and so 1).
std::int64_t loadDistance(const Defaults& defaults);
// Shift length in minutes, clamped to kShiftRange, 0...1440 (absent reads as 0).
std::int64_t loadShift(const Defaults& defaults);
// The stored appearance as is (a text that spells no appearance is kept), or "System" when absent.
Choice<AppAppearance> loadAppearance(const Defaults& defaults);
// Stores the appearance's text unchanged.
void storeAppearance(Defaults& defaults, const Choice<AppAppearance>& appearance);
// Whether the startup suggestion was dismissed (absent reads as false).
bool loadStartupTipDismissed(const Defaults& defaults);

} // namespace dorvo::SettingsStore
