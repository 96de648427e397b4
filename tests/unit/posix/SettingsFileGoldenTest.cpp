// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/JsonFileDefaults.h"
#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"
#include "settings/SettingsStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// Settings files a user already has: tests/data/settings-golden holds a store file, its two records and an
// export, written by an earlier Dorvo with a value away from its default in every field. Reading them and
// writing the values back must give the same bytes, so that no change to how the settings are held in memory
// (typed choices, named limits) changes a single stored character.
namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::readText;
using dorvo::testing::writeText;

// 2025-12-17 10:00:00 UTC.
const Date kNow = dateFromSecondsSince1970(1765965600.0);

fs::path golden(const char* name) {
    return fs::path(DORVO_SOURCE_DIR) / "tests" / "data" / "settings-golden" / name;
}

// The golden file's text; a missing or empty file fails the test.
std::string goldenText(const char* name) {
    std::string text = readText(golden(name));
    EXPECT_FALSE(text.empty()) << golden(name) << " is missing or empty";
    return text;
}

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(SettingsFileGoldenTest, TheStoreFileReadsBackAndIsWrittenAgainByteForByte) {
    const std::string stored = goldenText("defaults.json");
    ASSERT_FALSE(stored.empty());
    testing::TempDir temp;
    writeText(temp.path() / "old" / "defaults.json", stored);

    JsonFileDefaults old(temp.path() / "old");
    const Preferences preferences = SettingsStore::loadPreferences(old);
    const std::vector<Profile> profiles = SettingsStore::loadProfiles(old);
    // Loaded as stored, not fallen back to the defaults.
    EXPECT_TRUE(preferences == SettingsJson::decodeUnchecked<Preferences>(bytes(goldenText("preferences.json"))));
    EXPECT_FALSE(preferences == Preferences());
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(SettingsStore::loadInterval(old), 120);
    EXPECT_EQ(SettingsStore::loadDistance(old), 7);
    EXPECT_EQ(SettingsStore::loadShift(old), 240);
    EXPECT_EQ(SettingsStore::loadAppearance(old), AppAppearance::Dark);
    EXPECT_TRUE(SettingsStore::loadStartupTipDismissed(old));

    {
        JsonFileDefaults again(temp.path() / "again");
        SettingsStore::storePreferences(again, preferences, kNow);
        SettingsStore::persistProfiles(again, profiles, kNow);
        again.setInteger(SettingsStore::kIntervalKey, SettingsStore::loadInterval(old));
        again.setInteger(SettingsStore::kDistanceKey, SettingsStore::loadDistance(old));
        again.setInteger(SettingsStore::kShiftKey, SettingsStore::loadShift(old));
        SettingsStore::storeAppearance(again, SettingsStore::loadAppearance(old));
        again.setBool(SettingsStore::kStartupTipDismissedKey, SettingsStore::loadStartupTipDismissed(old));
        again.flush();
    }
    EXPECT_EQ(readText(temp.path() / "again" / "defaults.json"), stored);
}

TEST(SettingsFileGoldenTest, TheRecordsAndTheExportReadBackAndAreWrittenAgainByteForByte) {
    const std::string preferencesText = goldenText("preferences.json");
    const auto preferences = SettingsSafety::decode<Preferences>(bytes(preferencesText));
    ASSERT_TRUE(SettingsSafety::preferences(preferences));
    EXPECT_EQ(preferences.mode, Mode::Both);
    EXPECT_EQ(preferences.pattern, Pattern::Circle);
    EXPECT_EQ(preferences.screen, ScreenChoice::display(2));
    EXPECT_EQ(preferences.hotkey, Shortcut::ControlOptionShiftW);
    ASSERT_EQ(preferences.rules.size(), 2u);
    EXPECT_EQ(preferences.rules[0].action, RuleAction::PauseWhenFrontmost);
    EXPECT_EQ(preferences.rules[1].action, RuleAction::ActivateWhileOpen);
    EXPECT_EQ(SettingsJson::encode(preferences), bytes(preferencesText));

    const std::string profilesText = goldenText("profiles.json");
    const auto profiles = SettingsSafety::decode<std::vector<Profile>>(bytes(profilesText));
    ASSERT_TRUE(SettingsSafety::profiles(profiles));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[1].preferences.mode, Mode::QuietKeepAwake);
    EXPECT_EQ(profiles[1].preferences.screen, ScreenChoice::cursorScreen());
    EXPECT_EQ(profiles[2].preferences.screen, ScreenChoice::display(32));
    EXPECT_EQ(SettingsJson::encode(profiles), bytes(profilesText));

    const std::string exportText = goldenText("export.json");
    const auto archive = SettingsSafety::decode<SettingsArchive>(bytes(exportText));
    EXPECT_EQ(archive.appearance, AppAppearance::Dark);
    EXPECT_EQ(SettingsJson::encodeExport(archive), exportText);
}

} // namespace
} // namespace dorvo
