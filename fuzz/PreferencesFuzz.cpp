// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded reader of stored preferences: the structural pre-check, the JSON reader and the checks, on any
// bytes. Whatever they accept and pass must write back to JSON that reads as the same value.
#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::span<const std::uint8_t> bytes(data, size);
    Preferences preferences;
    try {
        preferences = SettingsSafety::decode<Preferences>(bytes);
    } catch (const SettingsSafety::JsonError&) {
        return 0;
    }
    if (!SettingsSafety::preferences(preferences)) {
        return 0;
    }
    auto again = SettingsSafety::decode<Preferences>(SettingsJson::encode(preferences));
    if (!(again == preferences) || !SettingsSafety::preferences(again)) {
        std::abort(); // a valid value that does not survive its own JSON form
    }
    return 0;
}
