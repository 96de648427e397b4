// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "settings/Limits.h"
#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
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

// True when the blob under `key` is one the loading would refuse: present, not empty, and failing the
// structural check, the reader or `valid`.
template <class T, class Check> bool storedBlobIsRejected(const Defaults& defaults, std::string_view key, Check valid) {
    auto bytes = defaults.data(key);
    if (!bytes || bytes->empty()) {
        return false;
    }
    auto stored = decodeStored<T>(defaults, key);
    return !stored || !valid(*stored);
}

// Keeps the blob under `key` under a key of its own when the loading refuses it, so that replacing it loses
// nothing the user made. False when no free key was found (the blob must not be replaced then).
template <class T, class Check> bool keepRejectedBlob(Defaults& defaults, std::string_view key, Check valid, Date now) {
    if (!storedBlobIsRejected<T>(defaults, key, valid)) {
        return true;
    }
    auto base = rejectedKey(key, now);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        auto aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (defaults.data(aside) || defaults.string(aside)) {
            continue; // an earlier rejected blob: never replaced
        }
        defaults.setData(aside, *defaults.data(key));
        std::fprintf(stderr, "dorvo: the stored value of \"%.*s\" failed the checks; it is kept under \"%s\"\n",
                     static_cast<int>(key.size()), key.data(), aside.c_str());
        return true;
    }
    return false;
}

} // namespace

std::string rejectedKey(std::string_view key, Date now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(key) + ".rejected-" + stamp;
}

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

void persistProfiles(Defaults& defaults, const std::vector<Profile>& profiles, Date now) {
    if (!SettingsSafety::profiles(profiles)) {
        return;
    }
    if (auto bytes = encoded(profiles);
        bytes && keepRejectedBlob<std::vector<Profile>>(defaults, kProfilesKey, SettingsSafety::profiles, now)) {
        defaults.setData(kProfilesKey, *bytes);
    }
}

void storePreferences(Defaults& defaults, const Preferences& preferences, Date now) {
    if (!SettingsSafety::preferences(preferences)) {
        return;
    }
    if (auto bytes = encoded(preferences);
        bytes && keepRejectedBlob<Preferences>(defaults, kPreferencesKey, SettingsSafety::preferences, now)) {
        defaults.setData(kPreferencesKey, *bytes);
    }
}

std::int64_t loadInterval(const Defaults& defaults) {
    auto stored = defaults.integer(kIntervalKey);
    return kIntervalRange.clamp(stored == 0 ? kDefaultInterval : stored);
}

std::int64_t loadDistance(const Defaults& defaults) {
    return kDistanceRange.clamp(defaults.integer(kDistanceKey));
}

std::int64_t loadShift(const Defaults& defaults) {
    return kShiftRange.clamp(defaults.integer(kShiftKey));
}

Choice<AppAppearance> loadAppearance(const Defaults& defaults) {
    auto stored = defaults.string(kAppearanceKey);
    return stored ? Choice<AppAppearance>::fromStored(*stored) : AppAppearance::System;
}

void storeAppearance(Defaults& defaults, const Choice<AppAppearance>& appearance) {
    defaults.setString(kAppearanceKey, std::string(appearance.stored()));
}

bool loadStartupTipDismissed(const Defaults& defaults) {
    return defaults.boolean(kStartupTipDismissedKey);
}

} // namespace dorvo::SettingsStore
