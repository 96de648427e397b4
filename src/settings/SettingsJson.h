// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"
#include "settings/AppRule.h"
#include "settings/Preferences.h"
#include "settings/Profile.h"
#include "settings/Roster.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dorvo {

// A record could not be written as JSON: a double is infinite or NaN, or a string is not UTF-8.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace dorvo

// The JSON form of the settings records. Member names are the field names. The stored form is
// compact with members in declaration order; the export form is pretty-printed with the members
// of every object sorted by name. Both escape every "/" as "\/" and write UUIDs in upper case.
namespace dorvo::SettingsJson {

Bytes encode(const Preferences& preferences);
Bytes encode(const std::vector<Profile>& profiles);
Bytes encode(const Profile& profile);
Bytes encode(const AppRule& rule);
Bytes encode(const Roster& roster);

// The export file's text of `archive`.
std::string encodeExport(const SettingsArchive& archive);

// Reads a record from JSON without the structural pre-check; throws SettingsSafety::JsonError
// with kind Decoder. Stored or otherwise untrusted bytes go through SettingsSafety::decode instead.
// Defined for Preferences, Profile, std::vector<Profile>, AppRule, Roster and SettingsArchive.
template <class T> T decodeUnchecked(std::span<const std::uint8_t> bytes);
template <> Preferences decodeUnchecked<Preferences>(std::span<const std::uint8_t> bytes);
template <> Profile decodeUnchecked<Profile>(std::span<const std::uint8_t> bytes);
template <> std::vector<Profile> decodeUnchecked<std::vector<Profile>>(std::span<const std::uint8_t> bytes);
template <> AppRule decodeUnchecked<AppRule>(std::span<const std::uint8_t> bytes);
template <> Roster decodeUnchecked<Roster>(std::span<const std::uint8_t> bytes);
template <> SettingsArchive decodeUnchecked<SettingsArchive>(std::span<const std::uint8_t> bytes);

} // namespace dorvo::SettingsJson
