// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, launching in its fixed order, termination, observable properties and weak holds.
#include "settings/SettingsStore.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

using LifecycleTest = EngineFixture;

// Takes a controller through construction, launch, activation and teardown against simulated
// services, and checks what each stage reads, writes, shows and leaves running. The tests put
// stored values and service states in place before the stage that reads them, then look at both
// the controller and the simulation. Construction already takes up the appearance, launch adds the
// stored numbers, the status item and the system event observers, and a session waits for
// activation from the panel. A parameterized test covers the limits of the stored numbers.
struct StoredScalarCase {
    std::string_view key;
    std::optional<std::int64_t> stored;
    std::int64_t loaded;
};

class StoredScalarTest : public EngineFixture, public ::testing::WithParamInterface<StoredScalarCase> {};

TEST_P(StoredScalarTest, LoadsClampedValue) {
    const auto& c = GetParam();
    // No value leaves the key unwritten, which tests the default and not a stored zero.
    if (c.stored) {
        sim.defaults().setInteger(c.key, *c.stored);
    }
    launch();
    // Whatever is neither interval nor distance is read as the shift, so a case with a new key
    // needs a branch of its own here.
    std::int64_t loaded = c.key == "interval"   ? controller->interval()
                          : c.key == "distance" ? controller->distance()
                                                : controller->shift();
    EXPECT_EQ(loaded, c.loaded);
}

// The interval is held to 5 through 3600, so 2 becomes 5 and 7200 becomes 3600, but a stored 0
// counts as missing and gives 30, not 5. The distance is held to 1 through 20 and the shift to 0
// through 1440.
INSTANTIATE_TEST_SUITE_P(Clamping, StoredScalarTest,
                         ::testing::Values(StoredScalarCase{"interval", 2, 5}, StoredScalarCase{"interval", 7200, 3600},
                                           StoredScalarCase{"interval", 0, 30},
                                           StoredScalarCase{"interval", std::nullopt, 30},
                                           StoredScalarCase{"distance", 0, 1}, StoredScalarCase{"distance", 50, 20},
                                           StoredScalarCase{"distance", std::nullopt, 1},
                                           StoredScalarCase{"shift", -5, 0}, StoredScalarCase{"shift", 2000, 1440}));

TEST_F(LifecycleTest, ConstructionWritesNothingAndStartsNothing) {
    sim.defaults().setString(SettingsStore::kAppearanceKey, "Dark");
    sim.defaults().setInteger(SettingsStore::kShiftKey, 45);
    // Counted after the two seeding writes, so that only writes made by construction could change
    // it.
    int writes = sim.defaults().writeCount();
    construct();
    EXPECT_EQ(sim.defaults().writeCount(), writes);
    EXPECT_EQ(controller->appearance(), AppAppearance::Dark);
    // The stored 45 is not taken up yet; the controller shows it only after launch.
    EXPECT_EQ(controller->shift(), 0);
    EXPECT_TRUE(controller->locked());
    EXPECT_FALSE(controller->automationReady());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    EXPECT_EQ(controller->loginStatus(), "Launch at login needs macOS 13 or later.");
    EXPECT_EQ(controller->exactEnd(), addSeconds(now(), 3600));
    EXPECT_TRUE(sim.runLoop().timers().empty());
    EXPECT_EQ(sim.runLoop().pendingWork(), 0);
    EXPECT_FALSE(sim.userInterface().hasStatusItem());
    EXPECT_TRUE(sim.powerManagement().held().empty());
}

TEST_F(LifecycleTest, LaunchLeavesTheSessionDisarmed) {
    sim.defaults().setInteger(SettingsStore::kShiftKey, 45);
    launch();
    EXPECT_EQ(controller->shift(), 45);
    EXPECT_EQ(sim.defaults().integer(SettingsStore::kShiftKey), 45);
    EXPECT_TRUE(controller->locked());
    EXPECT_TRUE(controller->automationReady());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko. Activate to resume.");
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    EXPECT_EQ(controller->loginStatus(),
              "Login launch opens Dorvo only. Activate him in his panel to arm this session.");
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:false:false:false");
    EXPECT_EQ(controller->sessionSummary(), "Activate Dorvo to allow this session. Locks and sleep end it.");
    EXPECT_TRUE(sim.runLoop().timers().empty());
    auto& ui = sim.userInterface();
    EXPECT_TRUE(ui.hasStatusItem());
    EXPECT_EQ(ui.statusItemLength(), 44);
    EXPECT_EQ(ui.popoverWidth(), 400);
    EXPECT_EQ(ui.popoverHeight(), 660);
    EXPECT_EQ(ui.appearance(), AppAppearance::System);
    ASSERT_TRUE(ui.statusItemPresentation());
    EXPECT_EQ(ui.statusItemPresentation()->tooltip, "Dorvo's on smoko. Activate to resume.");
    // Sleep and lock are observed from launch on, before anything is armed. A count of 2 would
    // mean an observer was added twice.
    for (auto event : {SystemEvent::WillSleep, SystemEvent::ScreensDidSleep, SystemEvent::SessionDidResignActive,
                       SystemEvent::ScreenIsLocked}) {
        EXPECT_EQ(sim.systemEvents().observerCount(event), 1);
    }
}

TEST_F(LifecycleTest, WithoutTheLoginServiceTheLoginTextStays) {
    sim.loginItems().setAvailable(false);
    launch();
    // This is the text construction sets. With the service available, launch replaces it by the
    // one about arming the session.
    EXPECT_EQ(controller->loginStatus(), "Launch at login needs macOS 13 or later.");
    EXPECT_FALSE(controller->launchAtLogin());
}

TEST_F(LifecycleTest, LaunchInsideRosterHoursWithARunningRuleAppStartsNothing) {
    construct();
    sim.clock().setNow(today(10, 0));
    // The preferences are set between construction and launch, so launch meets a roster and a rule
    // whose app is already running. Either could start a session if the controller were armed.
    setPreferences([](Preferences& p) {
        p.mode = Mode::QuietKeepAwake;
        p.rosters.push_back(Roster{});
        p.rules.emplace_back("Editor", "com.example.Editor");
    });
    sim.workspace().launchApp("com.example.Editor");
    launch();
    // A minute of simulated time gives a late start the chance to show itself.
    advance(60);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_TRUE(sim.powerManagement().held().empty());
    EXPECT_EQ(sim.workspace().observerCount(WorkspaceEvent::DidLaunchApplication), 0);
}

TEST_F(LifecycleTest, AStoredHotKeyIsNotRegisteredAtLaunch) {
    construct();
    setPreferences([](Preferences& p) {
        p.hotkey = Shortcut::ControlOptionSpace;
        p.mode = Mode::QuietKeepAwake;
    });
    launch();
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    // The press returns false because nothing has registered the combination: the preference alone
    // is not enough while the session is disarmed.
    EXPECT_FALSE(sim.hotKeys().press(49, 0x1800));
    EXPECT_FALSE(controller->hasSession());
}

TEST_F(LifecycleTest, TerminationReleasesTheAssertionAndStopsTheTimers) {
    launch();
    setPreferences([](Preferences& p) { p.mode = Mode::Both; });
    activateFromPanel();
    // These two must hold first, or finding nothing held after termination would prove nothing.
    ASSERT_TRUE(controller->running());
    ASSERT_EQ(sim.powerManagement().held().size(), 1u);
    controller->applicationWillTerminate();
    EXPECT_TRUE(sim.powerManagement().held().empty());
    EXPECT_TRUE(sim.runLoop().timers().empty());
    EXPECT_FALSE(controller->animator().transitioning());
}

TEST_F(LifecycleTest, DeferredBlocksDoNothingOnceTheControllerIsGone) {
    launch();
    setPreferences([](Preferences& p) { p.mode = Mode::Both; });
    activateFromPanel();
    // Leaves a reconcile pending, so that the controller is destroyed with work still queued.
    controller->requestReconcile();
    subscription.reset();
    controller.reset();
    EXPECT_TRUE(sim.powerManagement().held().empty()); // the holder released it on destruction
    // Runs an hour of simulated time for whatever was still queued or timed. An alert or a pointer
    // event afterwards would mean that a block had acted for a controller that no longer exists.
    advance(3600);
    EXPECT_TRUE(sim.userInterface().alerts().empty());
    EXPECT_TRUE(sim.pointerEvents().posted().empty());
    sim.systemEvents().post(SystemEvent::WillSleep);
    EXPECT_EQ(sim.systemEvents().observerCount(SystemEvent::WillSleep), 0);
}

TEST_F(LifecycleTest, EveryAssignmentNotifiesAndRunsItsHandlingEvenWhenUnchanged) {
    launch();
    clearNotifications();
    // Launch has its own writes and notifications, so both counts start after it.
    int writes = sim.defaults().writeCount();
    controller->setInterval(controller->interval());
    controller->setDistance(controller->distance());
    controller->setAppearance(controller->appearance());
    controller->setStartupTipDismissed(false);
    EXPECT_EQ(notified(ObservableProperty::Interval), 1);
    EXPECT_EQ(notified(ObservableProperty::Distance), 1);
    EXPECT_EQ(notified(ObservableProperty::Appearance), 1);
    EXPECT_EQ(notified(ObservableProperty::StartupTipDismissed), 1);
    // One write for each of the four setters, though none of them changed its value. The
    // preferences are assigned after this check, so their writes do not enter the sum.
    EXPECT_EQ(sim.defaults().writeCount(), writes + 4);
    controller->setPreferences(controller->preferences());
    EXPECT_EQ(notified(ObservableProperty::Preferences), 1);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 1); // settingsChanged reconciled
}

TEST_F(LifecycleTest, AppearanceIsStoredAndApplied) {
    launch();
    struct Case {
        std::string stored;
        AppAppearance applied;
    };
    for (const auto& c : {Case{"Dark", AppAppearance::Dark}, Case{"Light", AppAppearance::Light},
                          Case{"dark", AppAppearance::System}, Case{"System", AppAppearance::System}}) {
        // The choice keeps the text it was made from. "dark" matches no appearance, as case
        // counts, so System is applied, yet "dark" is what ends up stored and not "System".
        controller->setAppearance(Choice<AppAppearance>::fromStored(c.stored));
        EXPECT_EQ(sim.userInterface().appearance(), c.applied) << c.stored;
        EXPECT_EQ(sim.defaults().string(SettingsStore::kAppearanceKey), c.stored);
    }
}

} // namespace
} // namespace dorvo::testing
