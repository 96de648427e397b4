// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles, the private export and app rule editing through the controller.
#include "settings/SettingsSafety.h"
#include "settings/SettingsStore.h"
#include "support/EngineFixture.h"
#include "support/TempHome.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace dorvo::testing {
namespace {

// Shared by several refusals: a name too long or with a control character, invalid preferences,
// and a full list.
constexpr const char* kLimitMessage = "Use a shorter name or remove an unused profile (maximum 32).";

// The numbers after the preferences are interval, distance and shift, all valid here. Names run
// from "Profile 0", so a list of 32 ends with "Profile 31".
std::vector<Profile> profilesNamed(int count) {
    std::vector<Profile> list;
    for (int i = 0; i < count; ++i) {
        list.emplace_back("Profile " + std::to_string(i), Preferences{}, 30, 1, 0);
    }
    return list;
}

// The rules share a name but have distinct bundle identifiers, so they are not duplicates. Counts
// up to 32 are valid, and the tests use 33 to make preferences invalid.
std::vector<AppRule> manyRules(int count) {
    std::vector<AppRule> list;
    for (int i = 0; i < count; ++i) {
        list.emplace_back("App", "com.example.App" + std::to_string(i));
    }
    return list;
}

// Launches with the startup tip dismissed and stores valid preferences, which gives the tests a
// saved state to compare against.
class SettingsTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
        setPreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
    }
};

// Profiles.

struct SaveCase {
    const char* name;
    // Prepares the controller before the profile count is taken.
    std::function<void(AppDelegate&)> setup;
    std::string typed;
    std::string message;
};

class SaveProfileTest : public SettingsTest, public ::testing::WithParamInterface<SaveCase> {};

// A refusal has to give its message and leave the number of profiles unchanged.
TEST_P(SaveProfileTest, RefusesWhatCannotBeSaved) {
    GetParam().setup(*controller);
    // Counted after the setup, because some cases install profiles of their own.
    auto before = controller->profiles().size();
    controller->saveProfile(GetParam().typed);
    EXPECT_EQ(controller->settingsMessage(), GetParam().message);
    EXPECT_EQ(controller->profiles().size(), before);
}

// A name of whitespace alone counts as blank after trimming. 257 characters is one more than the
// longest accepted name, which the next test saves successfully.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SaveProfileTest,
    ::testing::Values(SaveCase{"Blank", [](AppDelegate&) {}, " \n\t ", "Give the profile a name."},
                      SaveCase{"TooLong", [](AppDelegate&) {}, std::string(257, 'a'), kLimitMessage},
                      SaveCase{"ControlCharacter", [](AppDelegate&) {}, "Night\x07shift", kLimitMessage},
                      SaveCase{"InvalidPreferences",
                               [](AppDelegate& c) {
                                   // The controller keeps the 33 rules in its current preferences
                                   // even though they are invalid, so saveProfile() has to check
                                   // them itself before taking a copy.
                                   Preferences p = c.preferences();
                                   p.rules = manyRules(33);
                                   c.setPreferences(p);
                               },
                               "Night", kLimitMessage},
                      SaveCase{"FullAndNew", [](AppDelegate& c) { c.setProfiles(profilesNamed(32)); }, "Night",
                               kLimitMessage},
                      SaveCase{"TooManyEntries",
                               [](AppDelegate& c) {
                                   // Eight profiles with 32 rules each hold 256 rules but use just
                                   // 8 of the 32 profile places. The new one is valid by itself
                                   // and brings the total to 257, so it is refused with the
                                   // storage message, not the one about names and profile count.
                                   std::vector<Profile> list;
                                   for (int i = 0; i < 8; ++i) {
                                       Preferences p;
                                       p.rules = manyRules(32);
                                       list.emplace_back("Full " + std::to_string(i), p, 30, 1, 0);
                                   }
                                   c.setProfiles(list);
                                   Preferences p = c.preferences();
                                   p.rules = manyRules(1);
                                   c.setPreferences(p);
                               },
                               "Night", "Profile storage limit reached. Remove an unused profile or some rules."}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are trimmed before they are compared and stored. Saving under an existing name removes the
// old profile and appends a new one with a new id, so its position changes too.
TEST_F(SettingsTest, SavingStoresASnapshotAndReplacesTheSameName) {
    // A value set just before saving shows that the profile copies the current settings.
    controller->setInterval(45);
    controller->saveProfile("  Night shift \n");
    EXPECT_EQ(controller->settingsMessage(), "Saved Night shift.");
    ASSERT_EQ(controller->profiles().size(), 1u);
    EXPECT_EQ(controller->profiles()[0].name, "Night shift");
    EXPECT_EQ(controller->profiles()[0].interval, 45);
    // Read back from the defaults, to show that saving writes through at once and does not just
    // change the list in memory.
    EXPECT_EQ(SettingsStore::loadProfiles(sim.defaults()).size(), 1u);

    // 256 characters is the longest name allowed. It also puts a second profile behind "Night
    // shift", so that the replacement's move to the end can be seen.
    controller->saveProfile(std::string(256, 'b'));
    EXPECT_EQ(controller->profiles().size(), 2u);
    // Kept to tell a replaced profile from one updated in place.
    Uuid oldID = controller->profiles()[0].id;
    controller->saveProfile("Night shift");
    ASSERT_EQ(controller->profiles().size(), 2u);
    EXPECT_EQ(controller->profiles()[1].name, "Night shift");
    EXPECT_NE(controller->profiles()[1].id, oldID);

    controller->setProfiles(profilesNamed(32));
    controller->saveProfile("Profile 3"); // at the limit an existing name can still be replaced
    EXPECT_EQ(controller->settingsMessage(), "Saved Profile 3.");
    EXPECT_EQ(controller->profiles().back().name, "Profile 3");
}

// A profile is validated before anything else happens, so a bad one leaves the shift running. A
// good one ends the shift first and then replaces interval, distance, shift length and
// preferences.
TEST_F(SettingsTest, ApplyingStopsTheShiftThenSetsEverything) {
    Preferences wanted;
    wanted.mode = Mode::Both;
    wanted.hotkey = Shortcut::ControlOptionW;
    controller->setProfiles({Profile("Day", wanted, 4000, 0, 90)});
    activateFromPanel();
    ASSERT_TRUE(controller->running());
    // An interval of 4 makes the profile invalid. The session has to survive the attempt.
    controller->applyProfile(Profile("Broken", wanted, 4, 1, 0));
    EXPECT_EQ(controller->settingsMessage(), "Invalid profile.");
    EXPECT_TRUE(controller->running());

    // Shares its name with the stored profile but not its numbers. The results below are 120 and
    // 5, not 4000 and 0, so the values come from the argument and not from a lookup by name.
    Profile day("Day", wanted, 120, 5, 90);
    controller->applyProfile(day);
    EXPECT_EQ(controller->settingsMessage(), "Applied Day.");
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->interval(), 120);
    EXPECT_EQ(controller->distance(), 5);
    EXPECT_EQ(controller->shift(), 90);
    EXPECT_EQ(controller->preferences().mode, Mode::Both);
    // This is the text for a usable shortcut, not the request to activate that appears when
    // disarmed. Applying a profile therefore ends the shift but leaves the controller armed.
    EXPECT_EQ(controller->shortcutStatus(), "Press ⌃⌥W anywhere to activate or pause Dorvo.");
    EXPECT_EQ(sim.defaults().integer(SettingsStore::kIntervalKey), 120);
}

TEST_F(SettingsTest, DeletingRemovesEveryProfileWithThatId) {
    auto list = profilesNamed(3);
    // The copy carries the same id as the original, which makes four entries with one id used
    // twice.
    list.push_back(list[1]);
    controller->setProfiles(list);
    controller->deleteProfile(list[1].id);
    // Both entries with the id are gone, and the remaining ones keep their order: "Profile 0",
    // then "Profile 2".
    ASSERT_EQ(controller->profiles().size(), 2u);
    EXPECT_EQ(controller->profiles()[1].name, "Profile 2");
    controller->deleteProfile(list[0].id);
    controller->deleteProfile(list[2].id);
    EXPECT_TRUE(controller->profiles().empty());
    EXPECT_TRUE(SettingsStore::loadProfiles(sim.defaults()).empty());
    // Deleting the last profile stores an empty list and does not remove the key.
    EXPECT_TRUE(sim.defaults().contains(SettingsStore::kProfilesKey));
}

// Invalid preferences take effect in memory and are evaluated, while the last valid ones stay in
// the defaults. The problem shows in the status once the controller is armed.
TEST_F(SettingsTest, InvalidPreferencesAreNotStoredButStillReevaluated) {
    auto stored = sim.defaults().data(SettingsStore::kPreferencesKey);
    ASSERT_TRUE(stored);
    clearNotifications();
    setPreferences([](Preferences& p) { p.rules = manyRules(33); });
    EXPECT_EQ(sim.defaults().data(SettingsStore::kPreferencesKey), stored);
    // Reevaluation shows as one status notification even though nothing was stored.
    EXPECT_EQ(notified(ObservableProperty::StatusText), 1);
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:false:false:false"); // still disarmed
    arm();
    EXPECT_EQ(controller->statusText(), "Check settings — a value is outside the allowed range.");
    EXPECT_EQ(controller->monitorConfiguration(), "true:false:false:false:false");
}

// Export.

class ExportTest : public SettingsTest {
protected:
    std::string destination() const { return (folder.path() / "Dorvo-settings.json").string(); }
    // A file that can't be opened gives an empty string, so a missing export fails the content
    // checks instead of stopping the test here.
    std::string read(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts everything in the folder, so a temporary file left beside the destination shows up as
    // an extra entry.
    int entries() const {
        return static_cast<int>(
            std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()));
    }
    void exportTo(const std::string& path) {
        // The answer must be queued first, because exportSettings() asks the save panel during the
        // call.
        sim.userInterface().queueSavePanelAnswer(path);
        controller->exportSettings();
    }

    TempDir folder;
};

// Exports twice to the same path. The second run starts from a file that others can read and must
// still end with mode 0600, so the old permissions may not carry over.
TEST_F(ExportTest, WritesAnOwnerOnlyFileEvenOverAReadableOne) {
    controller->setAppearance(AppAppearance::Dark);
    exportTo(destination());
    EXPECT_EQ(controller->settingsMessage(), "Settings exported.");
    ASSERT_EQ(sim.userInterface().savePanels().size(), 1u);
    EXPECT_EQ(sim.userInterface().savePanels()[0].nameFieldValue, "Dorvo-settings.json");
    std::string text = read(destination());
    // Compared in the raw text because nlohmann::json sorts object keys by default, so the parsed
    // archive would no longer show the order in the file.
    EXPECT_LT(text.find("\"appearance\""), text.find("\"distance\""));
    auto archive = nlohmann::json::parse(text);
    // With no profiles saved, the key is still present and holds an empty array, not null.
    EXPECT_TRUE(archive["profiles"].is_array() && archive["profiles"].empty());
    EXPECT_EQ(archive["appearance"], "Dark");
    EXPECT_EQ(archive["format"], 1);
    chmod(destination().c_str(), 0644);
    exportTo(destination());
    struct stat info {};
    ASSERT_EQ(stat(destination().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(entries(), 1);
}

TEST_F(ExportTest, CancellingChangesNothing) {
    // A message that is already there shows whether cancelling overwrites or clears it.
    controller->setSettingsMessage("earlier");
    sim.userInterface().queueSavePanelAnswer(std::nullopt);
    controller->exportSettings();
    EXPECT_EQ(controller->settingsMessage(), "earlier");
    EXPECT_EQ(entries(), 0);
}

// Exporting does not apply the limits that storing does. The identifiers count from 0, so App32 is
// the 33rd rule, and finding it shows that the list was not cut to 32.
TEST_F(ExportTest, InvalidSettingsAreExportedUnchanged) {
    setPreferences([](Preferences& p) { p.rules = manyRules(33); });
    exportTo(destination());
    EXPECT_EQ(controller->settingsMessage(), "Settings exported.");
    EXPECT_NE(read(destination()).find("com.example.App32"), std::string::npos);
}

// JSON has no way to write infinity, so the export has to fail with a message before it leaves any
// file, temporary or final, in the folder.
TEST_F(ExportTest, ANonFiniteRegionIsReportedAndNothingIsWritten) {
    setPreferences([](Preferences& p) { p.regionX = std::numeric_limits<double>::infinity(); });
    exportTo(destination());
    EXPECT_NE(controller->settingsMessage(), "Settings exported.");
    EXPECT_FALSE(controller->settingsMessage().empty());
    EXPECT_EQ(entries(), 0);
}

// One replaced file call, and whether the export should get over it.
struct FailureCase {
    const char* name;
    std::function<void(SettingsSafety::PosixFileCalls&)> inject;
    bool succeeds;
};

class ExportFailureTest : public ExportTest, public ::testing::WithParamInterface<FailureCase> {};

// Whatever step fails, the old file must stay complete and no temporary file may remain. The count
// of one entry therefore holds for the successful case as well as the failing ones.
TEST_P(ExportFailureTest, LeavesTheDestinationAsItWasAndNoTemporaryFile) {
    {
        // The inner block closes the stream, which flushes the old content to disk before the
        // export begins.
        std::ofstream old(destination());
        old << "old content";
    }
    // Starts from the real system calls, so each case differs from normal operation just in the
    // call it replaces.
    auto calls = SettingsSafety::PosixFileCalls::system();
    GetParam().inject(calls);
    controller->setFileCallsForTesting(calls);
    exportTo(destination());
    EXPECT_EQ(entries(), 1);
    if (GetParam().succeeds) {
        EXPECT_EQ(controller->settingsMessage(), "Settings exported.");
        EXPECT_EQ(nlohmann::json::parse(read(destination()))["format"], 1);
    } else {
        EXPECT_NE(controller->settingsMessage(), "Settings exported.");
        EXPECT_FALSE(controller->settingsMessage().empty());
        EXPECT_EQ(read(destination()), "old content");
    }
}

INSTANTIATE_TEST_SUITE_P(Injected, ExportFailureTest,
                         ::testing::Values(FailureCase{"InterruptedWrite",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           // Copied before calls.write is overwritten, so the
                                                           // replacement can pass later writes on to the real
                                                           // call.
                                                           auto real = calls.write;
                                                           // The flag is shared because the calls structure and
                                                           // its function objects are copied. A plain bool
                                                           // would be separate in each copy, and the
                                                           // interruption could happen again.
                                                           auto interrupted = std::make_shared<bool>(false);
                                                           calls.write = [real,
                                                                          interrupted](int fd, const void* buffer,
                                                                                       std::size_t count) -> ssize_t {
                                                               if (!*interrupted) {
                                                                   *interrupted = true;
                                                                   // EINTR with nothing written means the call should
                                                                   // be repeated. The second attempt reaches the real
                                                                   // write, so this export has to succeed.
                                                                   errno = EINTR;
                                                                   return -1;
                                                               }
                                                               return real(fd, buffer, count);
                                                           };
                                                       },
                                                       true},
                                           FailureCase{"TemporaryFileRefused",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           // Fails before any temporary file exists, so the
                                                           // destination must not have been opened or truncated
                                                           // by then.
                                                           calls.openat = [](int, const char*, int, mode_t) {
                                                               errno = EACCES;
                                                               return -1;
                                                           };
                                                       },
                                                       false},
                                           FailureCase{"NothingWritten",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           // A write that returns 0 reports no error yet makes
                                                           // no progress. It has to count as a failure, or a
                                                           // loop that waits for the remaining bytes would
                                                           // never end.
                                                           calls.write = [](int, const void*, std::size_t) -> ssize_t {
                                                               return 0;
                                                           };
                                                       },
                                                       false},
                                           FailureCase{"WriteError",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           calls.write = [](int, const void*, std::size_t) -> ssize_t {
                                                               errno = ENOSPC;
                                                               return -1;
                                                           };
                                                       },
                                                       false},
                                           FailureCase{"FsyncFails",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           // The content has been handed over by this point,
                                                           // but without a successful fsync it may not be on
                                                           // disk. The old file must therefore not be replaced.
                                                           calls.fsync = [](int) {
                                                               errno = EIO;
                                                               return -1;
                                                           };
                                                       },
                                                       false},
                                           FailureCase{"RenameFails",
                                                       [](SettingsSafety::PosixFileCalls& calls) {
                                                           // Fails at the step that would put the new file in
                                                           // place, when the temporary file is already complete
                                                           // and has to be removed again.
                                                           calls.renameat = [](int, const char*, int, const char*) {
                                                               errno = EXDEV;
                                                               return -1;
                                                           };
                                                       },
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

// App rules.

TEST_F(SettingsTest, ChoosingAnAppForARule) {
    auto& workspace = sim.workspace();
    auto& ui = sim.userInterface();
    // Has no display name, so the rule is expected to take "Safari" from the file name without its
    // extension.
    workspace.installApp("/Applications/Safari.app", AppBundle{"com.apple.Safari", std::nullopt});
    workspace.installApp("/Applications/Notes.app", AppBundle{"com.apple.Notes", "My Notes"});
    workspace.installApp("/Applications/Odd.app", AppBundle{"com.example.odd_app", std::nullopt});
    // Differs from Safari's identifier just in the case of one letter. It is accepted further
    // down, so identifiers are compared with case.
    workspace.installApp("/Applications/Lower.app", AppBundle{"com.apple.safari", std::nullopt});

    ui.queueOpenPanelAnswer("/Applications/Safari.app");
    controller->chooseRuleApp();
    ASSERT_EQ(controller->preferences().rules.size(), 1u);
    const AppRule& rule = controller->preferences().rules[0];
    EXPECT_EQ(rule.name, "Safari");
    EXPECT_EQ(rule.bundleID, "com.apple.Safari");
    // A new rule starts enabled and with this action, without any further choice.
    EXPECT_EQ(rule.action, RuleAction::ActivateWhileOpen);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(ui.openPanels()[0].title, "Choose an app to clock Dorvo in");
    EXPECT_EQ(ui.openPanels()[0].directory, "/Applications");
    EXPECT_EQ(controller->settingsMessage(), "");

    struct Case {
        std::optional<std::string> path;
        std::string message;
        std::size_t rules;
    };
    // The order matters, because the expected rule counts build up from the Safari rule added
    // above. Odd.app is refused with one rule present, so its identifier is the cause and not the
    // limit. Cancelling and choosing an app that isn't installed both change nothing and say
    // nothing.
    for (const auto& c :
         {Case{"/Applications/Safari.app", "That app already has a rule.", 1},
          Case{"/Applications/Odd.app", "App identifier is invalid or the 32-rule limit was reached.", 1},
          Case{std::nullopt, "", 1}, Case{"/Applications/Missing.app", "", 1}, Case{"/Applications/Notes.app", "", 2},
          Case{"/Applications/Lower.app", "", 3}}) {
        // Cleared in each round, so that an empty message means this choice was silent.
        controller->setSettingsMessage("");
        ui.queueOpenPanelAnswer(c.path);
        controller->chooseRuleApp();
        EXPECT_EQ(controller->settingsMessage(), c.message) << c.path.value_or("cancelled");
        EXPECT_EQ(controller->preferences().rules.size(), c.rules) << c.path.value_or("cancelled");
    }
    EXPECT_EQ(controller->preferences().rules[1].name, "My Notes");

    // Safari is not among these 32 rules, so the refusal comes from the limit and not from a
    // duplicate. The preset rule is held to the same limit.
    setPreferences([](Preferences& p) { p.rules = manyRules(32); });
    ui.queueOpenPanelAnswer("/Applications/Safari.app");
    controller->chooseRuleApp();
    EXPECT_EQ(controller->settingsMessage(), "App identifier is invalid or the 32-rule limit was reached.");
    controller->addChatGPTRule();
    EXPECT_EQ(controller->preferences().rules.size(), 32u);
}

// A rule made from a desktop entry whose name the checks would refuse made the whole preferences invalid: never
// stored, every later edit unsaved, and the next shift ending on "Check settings". The name is cleaned first.
TEST_F(SettingsTest, ARuleNameFromAnAppIsCleanedSoThePreferencesStayValid) {
    struct Case {
        std::string path;
        std::optional<std::string> displayName;
        std::string ruleName;
    };
    // Direction marks and zero width joiners are dropped and the rest is kept. The limit is 256
    // bytes and does not split a character: 255 letters plus a two-byte é would be 257, so the é
    // goes entirely and 255 remain.
    const Case cases[] = {
        {"/usr/share/applications/a.desktop", "\u200F\u05D3\u05E4\u05D3\u05E4\u05DF \u200E(Firefox)",
         "\u05D3\u05E4\u05D3\u05E4\u05DF (Firefox)"},
        {"/usr/share/applications/b.desktop", "\U0001F3B5\u200D\U0001F3A7 Player", "\U0001F3B5\U0001F3A7 Player"},
        {"/usr/share/applications/c.desktop", std::string(300, 'x'), std::string(256, 'x')},
        {"/usr/share/applications/d.desktop", std::string(255, 'x') + "\u00E9", std::string(255, 'x')},
        {"/usr/share/applications/Terminal.desktop", "\u200E\u200F", "Terminal"}, // nothing left: the file name
        {"/usr/share/applications/\u200E.desktop", "", "org.example.f"},          // nor of that: the identifier
    };
    // Gives each app its own identifier, so none is refused as a duplicate. The sixth gets
    // "org.example.f", which is the name expected when both the display name and the file name
    // come out empty.
    char id = 'a';
    for (const auto& c : cases) {
        std::string bundleID = std::string("org.example.") + id++;
        sim.workspace().installApp(c.path, AppBundle{bundleID, c.displayName});
        sim.userInterface().queueOpenPanelAnswer(c.path);
        controller->chooseRuleApp();
        ASSERT_FALSE(controller->preferences().rules.empty());
        // New rules are appended, so the last one belongs to the app just chosen.
        EXPECT_EQ(controller->preferences().rules.back().name, c.ruleName) << c.path;
        EXPECT_EQ(controller->preferences().rules.back().bundleID, bundleID);
        EXPECT_TRUE(SettingsSafety::preferences(controller->preferences())) << c.path;
        // Invalid preferences are not written, so equal counts show that the defaults followed
        // each addition.
        EXPECT_EQ(SettingsStore::loadPreferences(sim.defaults()).rules.size(), controller->preferences().rules.size())
            << "stored";
    }
}

// With no app installed, the preset falls back on a built-in identifier. An installed bundle
// supplies its own.
TEST_F(SettingsTest, ThePresetRulePrefersTheInstalledBundlesIdentifier) {
    controller->addChatGPTRule();
    ASSERT_EQ(controller->preferences().rules.size(), 1u);
    EXPECT_EQ(controller->preferences().rules[0].bundleID, "com.openai.chat");
    EXPECT_EQ(controller->preferences().rules[0].name, "ChatGPT");
    EXPECT_EQ(controller->settingsMessage(),
              "ChatGPT will clock Dorvo in while its Mac app is open. Browser tabs aren't app rules.");
    controller->addChatGPTRule();
    EXPECT_EQ(controller->settingsMessage(), "ChatGPT already has a rule.");

    // The earlier preset rule has to go first, or the next call could be refused as a duplicate.
    setPreferences([](Preferences& p) { p.rules.clear(); });
    sim.workspace().installApp("/Applications/ChatGPT.app", AppBundle{"com.openai.chat.beta", std::nullopt});
    controller->addChatGPTRule();
    EXPECT_EQ(controller->preferences().rules[0].bundleID, "com.openai.chat.beta");
}

// Unlike the rule chooser, this one stores an identifier that the settings checks refuse. The
// result appears as a status message when the controller is armed.
TEST_F(SettingsTest, TheCompletionAppIsTakenAsChosen) {
    EXPECT_EQ(controller->completionAppName(), "No app selected");
    sim.workspace().installApp("/Applications/Render.app", AppBundle{"com.example.Render", std::nullopt});
    sim.userInterface().queueOpenPanelAnswer("/Applications/Render.app");
    controller->chooseCompletionApp();
    EXPECT_EQ(controller->preferences().endWithApp, "com.example.Render");
    EXPECT_EQ(sim.userInterface().openPanels()[0].title, "Finish Dorvo's shift when this app quits");
    EXPECT_EQ(controller->completionAppName(), "Render");
    // The identifier stays in the preferences, but the name is looked up when asked for, so it
    // changes as soon as the app is gone.
    sim.workspace().uninstallApp("/Applications/Render.app");
    EXPECT_EQ(controller->completionAppName(), "Selected app is unavailable");

    sim.workspace().installApp("/Applications/Odd.app", AppBundle{"com.example.odd_app", std::nullopt});
    sim.userInterface().queueOpenPanelAnswer("/Applications/Odd.app");
    controller->chooseCompletionApp();
    EXPECT_EQ(controller->preferences().endWithApp, "com.example.odd_app");
    // The status for invalid settings is expected after arming, so the test has to arm before
    // reading it.
    arm();
    EXPECT_EQ(controller->statusText(), "Check settings — a value is outside the allowed range.");
}

} // namespace
} // namespace dorvo::testing
