// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AppDelegate.h"
#include "settings/Limits.h"
#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"
#include "settings/SettingsStore.h"
#include "settings/Text.h"

#include <algorithm>

namespace dorvo {

namespace {

// Saves the settings, manages named profiles and exports everything to a JSON file, reporting
// results through the settings message. settingsChanged stores first and then brings shortcut,
// monitoring and session into line. The profile methods build a new list beside profiles_ and hand
// it to setProfiles, so a rejected save leaves the stored list untouched.
constexpr const char* kProfileLimitMessage = "Use a shorter name or remove an unused profile (maximum 32).";

} // namespace

void AppDelegate::settingsChanged() {
    // Nothing is written before the store has the user's values: it would replace them.
    if (mayWriteSettings()) {
        SettingsStore::storePreferences(platform_.defaults, preferences_, platform_.clock.now());
    }
    // Before automation is ready the values may be stored, but nothing acts on them yet.
    if (!automationReady_) {
        return;
    }
    if (configuredHotkey_ != preferences_.hotkey) {
        registerShortcut();
    }
    updateMonitoring();
    reconcile(now());
}

void AppDelegate::saveProfile(std::string_view typedName) {
    std::string name(Text::trimmed(typedName));
    if (name.empty()) {
        setSettingsMessage("Give the profile a name.");
        return;
    }
    if (!SettingsSafety::text(name, SettingsSafety::kMaximumNameBytes) || !SettingsSafety::preferences(preferences_)) {
        setSettingsMessage(kProfileLimitMessage);
        return;
    }
    // Shared by the limit check and the replacing loop, so both agree on what counts as the same
    // profile.
    auto sameName = [&](const Profile& profile) { return Text::canonicallyEqual(profile.name, name); };
    // At the limit an existing name may still be saved, because replacing it does not make the
    // list longer.
    if (profiles_.size() >= SettingsSafety::kMaximumProfiles &&
        std::none_of(profiles_.begin(), profiles_.end(), sameName)) {
        setSettingsMessage(kProfileLimitMessage);
        return;
    }
    // Saving under an existing name replaces that profile; the new one goes to the end.
    std::vector<Profile> list;
    for (const auto& profile : profiles_) {
        if (!sameName(profile)) {
            list.push_back(profile);
        }
    }
    list.emplace_back(name, preferences_, interval_, distance_, shift_);
    // Checks the finished list as a whole, since profiles that pass one by one can together exceed
    // the storage limit.
    if (!SettingsSafety::profiles(list)) {
        setSettingsMessage("Profile storage limit reached. Remove an unused profile or some rules.");
        return;
    }
    setProfiles(std::move(list));
    setSettingsMessage("Saved " + name + ".");
}

// stop() also suppresses the automatic conditions that hold at that moment, so the same trigger
// does not start a session again right after the profile is applied.
void AppDelegate::applyProfile(const Profile& chosen) {
    Profile profile = chosen; // the list may change below
    if (!SettingsSafety::profiles({profile})) {
        setSettingsMessage("Invalid profile.");
        return;
    }
    // The shift stops before any setting changes; the preferences, which re-evaluate, come last.
    stop();
    // Clamped because reconcile refuses to run with a number outside its range; a value above the
    // maximum becomes the maximum.
    setInterval(kIntervalRange.clamp(profile.interval));
    setDistance(kDistanceRange.clamp(profile.distance));
    setShift(kShiftRange.clamp(profile.shift));
    setPreferences(profile.preferences);
    setSettingsMessage("Applied " + profile.name + ".");
}

// An unknown id removes nothing, and the same list is set again.
void AppDelegate::deleteProfile(const Uuid& id) {
    std::vector<Profile> list;
    for (const auto& profile : profiles_) {
        if (profile.id != id) {
            list.push_back(profile);
        }
    }
    setProfiles(std::move(list));
}

void AppDelegate::exportSettings() {
    SavePanelRequest request;
    request.nameFieldValue = "Dorvo-settings.json";
    request.jsonOnly = true;
    auto destination = platform_.userInterface.runSavePanel(request);
    // A cancelled panel ends the export without a message.
    if (!destination) {
        return;
    }
    // Takes the values in use now, not those last written to the store.
    SettingsArchive archive;
    archive.preferences = preferences_;
    archive.profiles = profiles_;
    archive.interval = interval_;
    archive.distance = distance_;
    archive.shift = shift_;
    archive.appearance = appearance_;
    try {
        std::string text = SettingsJson::encodeExport(archive);
        // A view without a copy: text must stay alive and unchanged until the write returns.
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        SettingsSafety::writePrivateFile(bytes, *destination, fileCalls_);
    } catch (const EncodingError& error) {
        setSettingsMessage(error.what());
        return;
    } catch (const SettingsSafety::FileWriteError& error) {
        setSettingsMessage(error.what());
        return;
    }
    setSettingsMessage("Settings exported.");
}

} // namespace dorvo
