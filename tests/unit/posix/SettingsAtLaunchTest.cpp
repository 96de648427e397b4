// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingReads.h"
#include "engine/AppDelegate.h"
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/linux/posix/StoreFileFormat.h"
#include "platform/sim/SimPlatform.h"
#include "settings/SettingsJson.h"
#include "settings/SettingsStore.h"
#include "support/PlatformParts.h"
#include "support/TempHome.h"

#include <cstring>
#include <gtest/gtest.h>

// The controller over the real settings file in a temporary folder, on the simulated platform otherwise: what a
// launch reads and writes when the file cannot be read at first, and what a save that fails shows.
namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::Call;
using dorvo::testing::callName;
using dorvo::testing::FailingReads;
using dorvo::testing::readText;
using dorvo::testing::writeText;

// What a user has built up over time: rules, a roster, profiles and every scalar away from its default.
struct UsersSettings {
    Preferences preferences;
    std::vector<Profile> profiles;

    UsersSettings() {
        preferences.mode = Mode::Both;
        preferences.idleSeconds = 30;
        preferences.rules = {AppRule("Firefox", "org.mozilla.firefox"),
                             AppRule("Slides", "org.libreoffice.Impress", RuleAction::PauseWhenFrontmost)};
        preferences.rosters = {Roster()};
        Preferences quiet;
        quiet.mode = Mode::QuietKeepAwake;
        profiles = {Profile("Work", preferences, 45, 3, 90), Profile("Evening", quiet, 120, 1, 0)};
    }

    std::string fileText() const {
        StoreFileFormat::ValueMap values;
        values.emplace(SettingsStore::kPreferencesKey, SettingsJson::encode(preferences));
        values.emplace(SettingsStore::kProfilesKey, SettingsJson::encode(profiles));
        values.emplace(SettingsStore::kIntervalKey, std::int64_t{45});
        values.emplace(SettingsStore::kDistanceKey, std::int64_t{3});
        values.emplace(SettingsStore::kShiftKey, std::int64_t{90});
        values.emplace(SettingsStore::kAppearanceKey, std::string("Dark"));
        values.emplace(SettingsStore::kStartupTipDismissedKey, true);
        return StoreFileFormat::format(values);
    }
};

class SettingsAtLaunchTest : public ::testing::Test {
protected:
    fs::path folder() const { return temp.path() / "dorvo"; }
    fs::path file() const { return folder() / "defaults.json"; }

    void expectUsersSettings(AppDelegate& controller) {
        EXPECT_TRUE(controller.preferences() == user.preferences);
        ASSERT_EQ(controller.profiles().size(), 2u);
        EXPECT_EQ(controller.profiles()[0].name, "Work");
        EXPECT_TRUE(controller.profiles()[0].preferences == user.preferences);
        EXPECT_EQ(controller.profiles()[1].name, "Evening");
        EXPECT_EQ(controller.interval(), 45);
        EXPECT_EQ(controller.distance(), 3);
        EXPECT_EQ(controller.shift(), 90);
        EXPECT_EQ(controller.appearance(), AppAppearance::Dark);
        EXPECT_TRUE(controller.startupTipDismissed());
    }

    testing::TempDir temp;
    UsersSettings user;
};

// A read error that passes must not cost the user anything: before the file is read nothing is written (not the
// shift that launching writes back, not the blobs the user's edits would store, built on defaults), and once it
// is read the controller holds every stored setting again, so the next edit saves over the user's own settings.
TEST_F(SettingsAtLaunchTest, NothingIsWrittenUntilTheFileIsReadThenEverythingIsReloaded) {
    struct Case {
        Call call;
        int error;
    };
    const Case cases[] = {
        {Call::open, EIO},    {Call::read, EIO},    {Call::open, EMFILE}, {Call::stat, ENOMEM},
        {Call::read, ENOMEM}, {Call::open, ENFILE}, {Call::read, EINTR}, // interrupted again and again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(callName(c.call)) + " " + std::strerror(c.error));
        fs::remove_all(folder());
        const std::string stored = user.fileText();
        writeText(file(), stored);

        SimPlatform sim;
        FailingReads reads{c.call, c.error};
        ::testing::internal::CaptureStderr();
        JsonFileDefaults store(folder(), &sim.runLoop(), reads.calls());
        Platform platform = testing::withParts(sim.platform(), {.defaults = &store});
        auto controller = AppDelegate::create(platform);
        controller->applicationDidFinishLaunching();
        sim.runLoop().runDue();
        EXPECT_EQ(controller->shift(), 0);
        EXPECT_EQ(controller->settingsMessage(), store.saveProblem()) << "the window says why nothing is saved";
        EXPECT_NE(controller->settingsMessage().find(file().string()), std::string::npos);

        // The user edits before the file could be read: the edits stay in memory, the file is left alone.
        controller->setInterval(60);
        Preferences edited = controller->preferences();
        edited.rules.emplace_back("Notes", "org.gnome.Notes");
        controller->setPreferences(edited);
        controller->setProfiles({});
        sim.advance(0.4);
        EXPECT_EQ(readText(file()), stored);
        EXPECT_EQ(store.fileWrites(), 0);
        EXPECT_TRUE(store.values().empty()) << "nothing written into the store either";

        // The error passes; the store's next try reads the file and the controller takes the user's settings.
        reads.failing = false;
        sim.advance(0.2);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(store.loaded());
        expectUsersSettings(*controller);
        EXPECT_EQ(controller->settingsMessage(),
                  "Settings loaded; they replace the changes made while the file couldn't be read.");

        // The next edit saves it over the user's settings, keeping all the rest.
        controller->setDistance(5);
        sim.advance(JsonFileDefaults::kSaveDelay);
        EXPECT_EQ(store.fileWrites(), 1);
        JsonFileDefaults saved(folder());
        EXPECT_EQ(saved.data(SettingsStore::kPreferencesKey), SettingsJson::encode(user.preferences));
        EXPECT_EQ(saved.data(SettingsStore::kProfilesKey), SettingsJson::encode(user.profiles));
        EXPECT_EQ(saved.integer(SettingsStore::kShiftKey), 90);
        EXPECT_EQ(saved.integer(SettingsStore::kIntervalKey), 45);
        EXPECT_EQ(saved.integer(SettingsStore::kDistanceKey), 5);
        EXPECT_EQ(saved.string(SettingsStore::kAppearanceKey), "Dark");
        EXPECT_TRUE(saved.boolean(SettingsStore::kStartupTipDismissedKey));
        controller.reset();
    }
}

// The settings file read at once: launching behaves as always (the shift is written back) and edits save.
TEST_F(SettingsAtLaunchTest, ReadableFileLoadsAtConstructionAndEditsAreSavedOnce) {
    writeText(file(), user.fileText());
    SimPlatform sim;
    JsonFileDefaults store(folder(), &sim.runLoop());
    Platform platform = testing::withParts(sim.platform(), {.defaults = &store});
    auto controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    expectUsersSettings(*controller);
    EXPECT_EQ(controller->settingsMessage(), "");
    for (std::int64_t interval = 46; interval <= 95; ++interval) { // a stepper held down
        controller->setInterval(interval);
        sim.advance(0.05);
    }
    sim.advance(JsonFileDefaults::kSaveDelay);
    EXPECT_EQ(store.fileWrites(), 1);
    EXPECT_EQ(JsonFileDefaults(folder()).integer(SettingsStore::kIntervalKey), 95);
    controller.reset();
}

// A folder that cannot be written: the settings window's message line says so, the changes stay in memory and
// are saved once the folder can be written again; the line then says they were saved.
TEST_F(SettingsAtLaunchTest, FailedSaveShowsInTheMessageLineUntilItIsMade) {
    writeText(temp.path() / "dorvo", "a file where the folder belongs");
    SimPlatform sim;
    JsonFileDefaults store(folder(), &sim.runLoop());
    Platform platform = testing::withParts(sim.platform(), {.defaults = &store});
    auto controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    ::testing::internal::CaptureStderr();
    controller->setInterval(75);
    sim.advance(JsonFileDefaults::kSaveDelay);
    EXPECT_EQ(controller->settingsMessage(), "Couldn't save the settings to " + file().string() +
                                                 " (Not a directory). Dorvo keeps the changes and tries again.");
    EXPECT_EQ(controller->interval(), 75);

    fs::remove(temp.path() / "dorvo");
    sim.advance(1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller->settingsMessage(), "Settings saved.");
    EXPECT_EQ(JsonFileDefaults(folder()).integer(SettingsStore::kIntervalKey), 75);
    controller.reset();
}

} // namespace
} // namespace dorvo
