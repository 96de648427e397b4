// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingReads.h"
#include "engine/AppDelegate.h"
#include "platform/linux/posix/JsonFileDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "settings/SettingsStore.h"
#include "support/PlatformParts.h"
#include "support/TempHome.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

// A settings file that is whole but cannot be read (no permission, a stale or slow network mount, an I/O error)
// says nothing about its bytes. Taking it for damaged once set the user's file aside and wrote defaults in its
// place at launch: rules, rosters, profiles and the hot key gone. Here the real store over a copy of a settings
// file an earlier Dorvo wrote, with one of its read calls failing, under the controller as it launches.
namespace dorvo {
namespace {

namespace fs = std::filesystem;
using dorvo::testing::Call;
using dorvo::testing::callName;
using dorvo::testing::FailingReads;
using dorvo::testing::namesIn;
using dorvo::testing::readText;
using dorvo::testing::writeText;

std::string goldenFile() {
    std::string text = readText(fs::path(DORVO_SOURCE_DIR) / "tests" / "data" / "settings-golden" / "defaults.json");
    EXPECT_FALSE(text.empty()) << "the golden settings file is missing or empty";
    return text;
}

class UnreadableSettingsTest : public ::testing::Test {
protected:
    fs::path folder() const { return temp.path() / "dorvo"; }
    fs::path file() const { return folder() / "defaults.json"; }

    testing::TempDir temp;
    const std::string golden = goldenFile();
};

TEST_F(UnreadableSettingsTest, NoFailedCallMakesTheFileCountAsDamagedNorWritesAnything) {
    ASSERT_FALSE(golden.empty());
    for (Call call : {Call::stat, Call::open, Call::fstat, Call::read}) {
        for (int error : {EACCES, EPERM, ESTALE, ETIMEDOUT, EIO}) {
            SCOPED_TRACE(std::string(callName(call)) + " " + std::strerror(error));
            fs::remove_all(folder());
            writeText(file(), golden);

            SimPlatform sim;
            FailingReads reads{call, error};
            ::testing::internal::CaptureStderr();
            {
                JsonFileDefaults store(folder(), &sim.runLoop(), reads.calls());
                Platform platform = testing::withParts(sim.platform(), {.defaults = &store});
                auto controller = AppDelegate::create(platform);
                controller->applicationDidFinishLaunching();

                EXPECT_FALSE(store.loaded());
                const std::string sentence = "Couldn't read the settings from " + file().string() + " (" +
                                             std::strerror(error) +
                                             "); Dorvo runs on the defaults and keeps changes in memory, unsaved, "
                                             "until it can read them.";
                EXPECT_EQ(store.saveProblem(), sentence);
                EXPECT_EQ(controller->settingsNotice(), sentence) << "the panel and the window say it";
                EXPECT_TRUE(controller->settingsNoticeOffersRetry());
                EXPECT_EQ(controller->preferences(), Preferences()) << "runs on the defaults";

                // Edits, the deferred saves' time and a minute of retries: none of it reaches the disk.
                controller->setInterval(90);
                controller->setDistance(9);
                controller->setShift(15);
                sim.advance(JsonFileDefaults::kLongestSaveDelay + 60);
                controller->retrySettings();
                EXPECT_GT(reads.attempts, 3) << "the file is read again, by itself and on request";
                EXPECT_EQ(controller->interval(), 90) << "changes are kept in memory";
                EXPECT_EQ(controller->settingsNotice(), sentence);
                EXPECT_EQ(store.fileWrites(), 0);
                EXPECT_TRUE(store.keptDamagedFile().empty());
                controller->applicationWillTerminate();
                controller.reset();
            } // the store goes away too: nothing owed to save
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(readText(file()), golden) << "the file's bytes are as they were";
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"defaults.json"}) << "no copy, no temporary";
        }
    }
}

// Once the file reads (the user pressed "Try again" after fixing its mode), what it holds wins over the changes
// made meanwhile, and the notice says so; it goes once the panel that showed it closes.
TEST_F(UnreadableSettingsTest, TheFileReadAtLastWinsOverTheChangesMadeMeanwhile) {
    writeText(file(), golden);
    SimPlatform sim;
    FailingReads reads{Call::open, EACCES};
    ::testing::internal::CaptureStderr();
    JsonFileDefaults store(folder(), &sim.runLoop(), reads.calls());
    Platform platform = testing::withParts(sim.platform(), {.defaults = &store});
    auto controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    controller->setInterval(90);

    reads.failing = false;
    controller->retrySettings();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store.loaded());
    JsonFileDefaults stored(folder());
    EXPECT_EQ(controller->interval(), SettingsStore::loadInterval(stored));
    EXPECT_NE(controller->interval(), 90);
    EXPECT_EQ(controller->preferences(), SettingsStore::loadPreferences(stored));
    const std::string replaced = "Settings loaded; they replace the changes made while the file couldn't be read.";
    EXPECT_EQ(controller->settingsNotice(), replaced);
    EXPECT_FALSE(controller->settingsNoticeOffersRetry());
    EXPECT_EQ(controller->settingsMessage(), replaced);
    controller->popoverDidClose();
    EXPECT_EQ(controller->settingsNotice(), "");
    EXPECT_EQ(readText(file()), golden);
    controller.reset();
}

} // namespace
} // namespace dorvo
