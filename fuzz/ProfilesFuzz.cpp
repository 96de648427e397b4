// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded reader of the stored profile list: the structural pre-check, the JSON reader and the list's
// checks, on any bytes. A list they accept and pass must write back to JSON that reads as the same list.
#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::span<const std::uint8_t> bytes(data, size);
    std::vector<Profile> profiles;
    try {
        profiles = SettingsSafety::decode<std::vector<Profile>>(bytes);
    } catch (const SettingsSafety::JsonError&) {
        return 0;
    }
    if (!SettingsSafety::profiles(profiles)) {
        return 0;
    }
    auto again = SettingsSafety::decode<std::vector<Profile>>(SettingsJson::encode(profiles));
    if (again.size() != profiles.size() || !SettingsSafety::profiles(again)) {
        std::abort();
    }
    for (std::size_t index = 0; index < again.size(); ++index) {
        const auto& a = again[index];
        const auto& b = profiles[index];
        if (a.id != b.id || a.name != b.name || !(a.preferences == b.preferences) || a.interval != b.interval ||
            a.distance != b.distance || a.shift != b.shift) {
            std::abort(); // a valid list that does not survive its own JSON form
        }
    }
    return 0;
}
