// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/AppRule.h"
#include "settings/Preferences.h"
#include "settings/Profile.h"
#include "settings/Roster.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Stateless yes/no checks of settings and the guarded JSON reader. The checks never repair a
// value and never say which condition failed.
namespace dorvo::SettingsSafety {

// Why stored JSON was refused: TooLarge (empty or over 2,000,000 bytes), Corrupt (the structural
// pre-check failed) or Decoder (the JSON reader or the record's reading rules failed).
class JsonError : public std::runtime_error {
public:
    enum class Kind { TooLarge, Corrupt, Decoder };

    JsonError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}

    Kind kind;
};

inline constexpr std::size_t kMaximumJsonBytes = 2'000'000;
inline constexpr std::size_t kMaximumJsonDepth = 16;
inline constexpr std::size_t kMaximumJsonNames = 10'000;
inline constexpr std::size_t kMaximumJsonNameBytes = 255;
inline constexpr std::size_t kMaximumRules = 32;
inline constexpr std::size_t kMaximumRosters = 32;
inline constexpr std::size_t kMaximumProfiles = 32;
inline constexpr std::size_t kMaximumProfileEntries = 256; // rules plus rosters over all profiles
inline constexpr std::size_t kMaximumNameBytes = 256;      // rule and profile names
inline constexpr std::size_t kMaximumVolumeBytes = 128;
inline constexpr std::size_t kMaximumBundleIDBytes = 255;

// True when `value` is not blank after trimming (unless `empty` allows it), is at most `maximum`
// UTF-8 bytes, and contains no forbidden character.
bool text(std::string_view value, std::size_t maximum, bool empty = false);

// True for a dotted identifier of ASCII letters, digits and "-" ("com.example.App"), at most 255
// bytes; the empty string yields `empty`.
bool bundleID(std::string_view value, bool empty = false);

// True when every field holds an allowed value.
bool preferences(const Preferences& value);

// True when the saved profile list is acceptable (an empty list is).
bool profiles(const std::vector<Profile>& value);

// The structural pre-check: size, nesting depth, member-name count and length, duplicate member
// names per object (after unescaping) and bracket balance, in one pass. Throws JsonError.
void checkJSON(std::span<const std::uint8_t> bytes);

// checkJSON, then the record's JSON reader. Throws JsonError. Defined for Preferences, Profile,
// std::vector<Profile>, AppRule, Roster and SettingsArchive.
template <class T> T decode(std::span<const std::uint8_t> bytes);

extern template Preferences decode<Preferences>(std::span<const std::uint8_t>);
extern template Profile decode<Profile>(std::span<const std::uint8_t>);
extern template std::vector<Profile> decode<std::vector<Profile>>(std::span<const std::uint8_t>);
extern template AppRule decode<AppRule>(std::span<const std::uint8_t>);
extern template Roster decode<Roster>(std::span<const std::uint8_t>);
extern template SettingsArchive decode<SettingsArchive>(std::span<const std::uint8_t>);

} // namespace dorvo::SettingsSafety
