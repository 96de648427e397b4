#include "settings/SettingsStore.h"

#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace dorvo::SettingsStore {

namespace {

// The record under `key` when the blob decodes; any refusal of the reader counts as absent.
template <class T> std::optional<T> decodeStored(const Defaults& defaults, std::string_view key) {
    auto bytes = defaults.data(key);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return SettingsSafety::decode<T>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The JSON form of `value`, absent when it cannot be written.
template <class T> std::optional<Bytes> encoded(const T& value) {
    try {
        return SettingsJson::encode(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

Preferences loadPreferences(const Defaults& defaults) {
    auto stored = decodeStored<Preferences>(defaults, kPreferencesKey);
    if (!stored || !SettingsSafety::preferences(*stored)) {
        return Preferences();
    }
    return std::move(*stored);
}

std::vector<Profile> loadProfiles(const Defaults& defaults) {
    auto stored = decodeStored<std::vector<Profile>>(defaults, kProfilesKey);
    if (!stored || !SettingsSafety::profiles(*stored)) {
        return {};
    }
    return std::move(*stored);
}

void persistProfiles(Defaults& defaults, const std::vector<Profile>& profiles) {
    if (!SettingsSafety::profiles(profiles)) {
        return;
    }
    if (auto bytes = encoded(profiles)) {
        defaults.setData(kProfilesKey, *bytes);
    }
}

void storePreferences(Defaults& defaults, const Preferences& preferences) {
    if (!SettingsSafety::preferences(preferences)) {
        return;
    }
    if (auto bytes = encoded(preferences)) {
        defaults.setData(kPreferencesKey, *bytes);
    }
}

std::int64_t loadInterval(const Defaults& defaults) {
    auto stored = defaults.integer(kIntervalKey);
    return std::clamp<std::int64_t>(stored == 0 ? 30 : stored, 5, 3600);
}

std::int64_t loadDistance(const Defaults& defaults) {
    return std::clamp<std::int64_t>(defaults.integer(kDistanceKey), 1, 20);
}

std::int64_t loadShift(const Defaults& defaults) {
    return std::clamp<std::int64_t>(defaults.integer(kShiftKey), 0, 1440);
}

std::string loadAppearance(const Defaults& defaults) {
    return defaults.string(kAppearanceKey).value_or("System");
}

bool loadStartupTipDismissed(const Defaults& defaults) {
    return defaults.boolean(kStartupTipDismissedKey);
}

} // namespace dorvo::SettingsStore
