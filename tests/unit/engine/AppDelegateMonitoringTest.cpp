// SPDX-License-Identifier: GPL-3.0-or-later
// The monitoring set, the global shortcut and the status texts the controller shows.
#include "support/EngineFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

// Checks that the controller watches only what its preferences and session call for, and that its
// shortcut and texts follow. Each test starts launched but not armed, in a mode that works without
// the accessibility permission, then mixes preference changes, arming, activation from the panel
// and simulated events. Arming puts the observers and the shortcut in place, later preference
// changes adjust them at once, and sleep or a screen lock takes them away. Results are read from
// the controller's texts and from the counts the simulated services keep.
class MonitoringTest : public EngineFixture {
protected:
    void SetUp() override {
        // Written before launch, so the controller finds the tip already dismissed when it starts.
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
        setPreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
    }
};

struct ConfigurationCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // Applied on top of the preferences SetUp leaves, so a case states only what differs.
    std::function<void(Preferences&)> change;
    // Whether the case also activates from the panel, which adds a manual session to the armed
    // state.
    bool manual;
    const char* key;
};

class MonitoringKeyTest : public MonitoringTest, public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(MonitoringKeyTest, InstallsWhatTheSettingsAndSessionNeed) {
    setPreferences(GetParam().change);
    arm();
    if (GetParam().manual) {
        activateFromPanel();
    }
    EXPECT_EQ(controller->monitorConfiguration(), GetParam().key);
}

// The first part of the key turns true when an app has to be watched, the second when the
// frontmost app matters, the third and fourth with the volume and display triggers, and the fifth
// with a session or an enabled roster. A completion app counts only while there is a session to
// end, hence its two cases.
INSTANTIATE_TEST_SUITE_P(
    Keys, MonitoringKeyTest,
    ::testing::Values(
        ConfigurationCase{"Nothing", [](Preferences&) {}, false, "false:false:false:false:false"},
        ConfigurationCase{"ManualSession", [](Preferences&) {}, true, "false:false:false:false:true"},
        ConfigurationCase{"CompletionAppOnlyWithASession", [](Preferences& p) { p.endWithApp = "com.example.Render"; },
                          false, "false:false:false:false:false"},
        ConfigurationCase{"CompletionApp", [](Preferences& p) { p.endWithApp = "com.example.Render"; }, true,
                          "true:false:false:false:true"},
        ConfigurationCase{"FrontmostRuleAndRoster",
                          [](Preferences& p) {
                              // A frontmost rule sets the first two parts; the roster below
                              // accounts for the fifth.
                              p.rules.emplace_back("Call", "com.example.Call", RuleAction::PauseWhenFrontmost);
                              Roster roster;
                              // The roster needs its part of the monitoring even on a day it does
                              // not cover, since its next shift still has to be noticed.
                              roster.days = {1}; // Sundays only: no session today
                              p.rosters.push_back(roster);
                          },
                          false, "true:true:false:false:true"},
        ConfigurationCase{"DisabledRuleAndRoster",
                          [](Preferences& p) {
                              // The last argument disables the rule. Neither it nor the disabled
                              // roster may cause any monitoring.
                              p.rules.emplace_back("Off", "com.example.Off", RuleAction::ActivateWhileOpen, false);
                              Roster roster;
                              roster.enabled = false;
                              p.rosters.push_back(roster);
                          },
                          false, "false:false:false:false:false"},
        ConfigurationCase{"VolumeAndDisplay",
                          [](Preferences& p) {
                              p.volumeTrigger = "Backup";
                              p.displayTrigger = true;
                          },
                          false, "false:false:true:true:false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitoringTest, AnUnchangedNeedKeepsTheTimersPhase) {
    activateFromPanel();
    advance(5);
    controller->updateMonitoring();
    controller->reconcile(now());
    // Stops the test if the timer is missing; the loop below would otherwise find nothing to check
    // and pass.
    ASSERT_EQ(timersWith(15, true), 1);
    for (const auto& timer : sim.runLoop().timers()) {
        if (timer.interval == 15) {
            // 15 seconds less the 5 that have passed. Had updateMonitoring or reconcile replaced
            // the timer, it would be due in 15 again, and frequent reconciles could keep putting
            // it off.
            EXPECT_NEAR(timer.dueIn, 10, 1e-6);
            EXPECT_EQ(timer.tolerance, 2);
            EXPECT_EQ(timer.mode, RunLoopMode::Common);
        }
    }
    clickInPanel();
    controller->toggleRunning();
    // The toggle ends the session, and with no roster set nothing else needs the timer.
    EXPECT_EQ(timersWith(15, true), 0);
}

TEST_F(MonitoringTest, ObserversFollowTheRulesAndTriggers) {
    arm();
    auto& workspace = sim.workspace();
    EXPECT_EQ(workspace.runningApplicationsObserverCount(), 0);
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    EXPECT_EQ(workspace.runningApplicationsObserverCount(), 1);
    EXPECT_EQ(workspace.observerCount(WorkspaceEvent::DidLaunchApplication), 1);
    EXPECT_EQ(workspace.observerCount(WorkspaceEvent::DidTerminateApplication), 1);
    // A rule with the default action cares whether the app is open, not whether it is in front, so
    // activation is not observed.
    EXPECT_EQ(workspace.observerCount(WorkspaceEvent::DidActivateApplication), 0);

    setPreferences([](Preferences& p) { p.volumeTrigger = "Backup"; });
    EXPECT_EQ(sim.volumes().observerCount(VolumeEvent::DidMount), 1);
    EXPECT_EQ(sim.volumes().observerCount(VolumeEvent::DidUnmount), 1);
    setPreferences([](Preferences& p) { p.volumeTrigger = "Archive"; });
    // Another volume name keeps the single observer; a 2 here would mean that the old one was left
    // behind.
    EXPECT_EQ(sim.volumes().observerCount(VolumeEvent::DidMount), 1);
    setPreferences([](Preferences& p) { p.displayTrigger = true; });
    EXPECT_EQ(sim.screens().observerCount(), 1);
    // The changes to the volume and display triggers have not added a second observer for the
    // rule.
    EXPECT_EQ(workspace.observerCount(WorkspaceEvent::DidLaunchApplication), 1);

    // The lock disarms the session, so everything the preferences asked for is removed, though the
    // preferences themselves stay.
    sim.systemEvents().post(SystemEvent::ScreenIsLocked);
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:false:false:false");
    EXPECT_EQ(workspace.runningApplicationsObserverCount(), 0);
    EXPECT_EQ(workspace.observerCount(WorkspaceEvent::DidLaunchApplication), 0);
    EXPECT_EQ(sim.volumes().observerCount(VolumeEvent::DidMount), 0);
    EXPECT_EQ(sim.screens().observerCount(), 0);
    // The observer for the lock itself dates from launch and must outlive the disarming.
    EXPECT_EQ(sim.systemEvents().observerCount(SystemEvent::ScreenIsLocked), 1);
}

// Shortcut.

TEST_F(MonitoringTest, TheHotKeyStartsAndStopsShiftsOnlyWhileArmed) {
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionSpace; });
    // Chosen but not armed: the combination is not registered and the press finds no taker.
    EXPECT_FALSE(sim.hotKeys().press(49, 0x1800));
    arm();
    EXPECT_EQ(controller->shortcutStatus(), "Press ⌃⌥Space anywhere to activate or pause Dorvo.");
    EXPECT_TRUE(sim.hotKeys().press(49, 0x1800));
    EXPECT_TRUE(controller->running());
    EXPECT_TRUE(controller->manualSession());
    // The second press ends the session altogether; it does not just pause it.
    EXPECT_TRUE(sim.hotKeys().press(49, 0x1800));
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");

    sim.systemEvents().post(SystemEvent::WillSleep);
    EXPECT_FALSE(sim.hotKeys().press(49, 0x1800));
    EXPECT_FALSE(controller->hasSession());
    // Arming again registers the stored shortcut without the preference being set anew.
    arm();
    EXPECT_TRUE(sim.hotKeys().press(49, 0x1800));
    EXPECT_TRUE(controller->running());
}

TEST_F(MonitoringTest, ChangingTheHotKeyReplacesTheCombination) {
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    arm();
    // Counted after arming, so the registration made there is left out and the one added below is
    // the replacement.
    int registrations = sim.hotKeys().registerCalls();
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionShiftW; });
    EXPECT_EQ(sim.hotKeys().registerCalls(), registrations + 1);
    // The old combination has to be given up, or both would trigger.
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));
    EXPECT_TRUE(sim.hotKeys().isRegistered(13, 0x1A00));
    setPreferences([](Preferences& p) { p.notify = true; }); // another field: no new registration
    EXPECT_EQ(sim.hotKeys().registerCalls(), registrations + 1);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::None; });
    EXPECT_EQ(controller->shortcutStatus(), "Global shortcut disabled.");
    EXPECT_FALSE(controller->hasShortcut());
    EXPECT_EQ(sim.hotKeys().handlerCount(), 0);
}

TEST_F(MonitoringTest, ATakenCombinationIsReported) {
    // Set before arming, because that is when the registration is attempted.
    sim.hotKeys().setTaken(13, 0x1800, true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    arm();
    EXPECT_EQ(controller->shortcutStatus(), "Shortcut is already in use. Choose another.");
    // True although the registration was refused, and false once the choice is None: it does not
    // tell whether a press will work.
    EXPECT_TRUE(controller->hasShortcut());
    EXPECT_FALSE(sim.hotKeys().press(13, 0x1800));
}

// Where the desktop's shortcut service answers later, the status says the shortcut is being set up until the
// verdict comes, then says what it was; a verdict for a combination replaced (or a session disarmed) meanwhile
// is dropped and changes nothing.
TEST_F(MonitoringTest, AVerdictThatComesLaterSetsTheStatusWhenItComes) {
    // From here on a registration stays open until answerRequests is called, so the test can look
    // at the time in between.
    sim.hotKeys().setAnswersLater(true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    arm();
    EXPECT_EQ(controller->shortcutStatus(), "Setting up the shortcut…");
    EXPECT_EQ(sim.hotKeys().waitingRequests(), 1);
    EXPECT_FALSE(sim.hotKeys().press(13, 0x1800));
    sim.hotKeys().answerRequests();
    EXPECT_EQ(controller->shortcutStatus(), "Press ⌃⌥W anywhere to activate or pause Dorvo.");
    EXPECT_TRUE(sim.hotKeys().press(13, 0x1800));
    EXPECT_TRUE(controller->running());

    // Taken by another app before the service answers.
    sim.hotKeys().setTaken(49, 0x1800, true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionSpace; });
    EXPECT_EQ(controller->shortcutStatus(), "Setting up the shortcut…");
    // The old combination is released as soon as the new one is requested, so neither works during
    // the wait, and a refusal does not bring the old one back.
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));
    sim.hotKeys().answerRequests();
    EXPECT_EQ(controller->shortcutStatus(), "Shortcut is already in use. Choose another.");
    EXPECT_TRUE(controller->hasShortcut());
    EXPECT_FALSE(sim.hotKeys().press(49, 0x1800));

    // Replaced before its verdict: only the last request counts.
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionShiftW; });
    // Two changes leave one request: the earlier one was withdrawn, not queued behind the later.
    EXPECT_EQ(sim.hotKeys().waitingRequests(), 1);
    sim.hotKeys().answerRequests();
    EXPECT_EQ(controller->shortcutStatus(), "Press ⌃⌥⇧W anywhere to activate or pause Dorvo.");
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));

    // Disarmed while waiting: the request is withdrawn and its verdict never comes.
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    // Disarming by a lock takes the waiting request back, so answering afterwards finds nothing to
    // grant, and the status returns to the disarmed text.
    sim.systemEvents().post(SystemEvent::ScreenIsLocked);
    EXPECT_EQ(sim.hotKeys().waitingRequests(), 0);
    sim.hotKeys().answerRequests();
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    EXPECT_TRUE(sim.hotKeys().registrations().empty());
}

TEST_F(MonitoringTest, APressEndsASnoozedSession) {
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    activateFromPanel();
    controller->snooze(15);
    // Snoozing stops the running but keeps the session, which the press then ends instead of
    // resuming.
    ASSERT_FALSE(controller->running());
    sim.hotKeys().press(13, 0x1800);
    EXPECT_FALSE(controller->hasSession());
}

// Status.

TEST_F(MonitoringTest, TheSummaryCountsDownRoundingUp) {
    // 59.2 seconds round up to 60, shown as 1m 0s.
    activateFromPanel(addSeconds(now(), 59.2));
    EXPECT_EQ(controller->sessionSummary(), "Quiet keep awake • 1m 0s remaining");
    // Moves the clock alone and runs no timers. The deadline is now 0.4 seconds past, and the
    // summary shows zero, not a negative time.
    sim.clock().advance(59.6); // past the deadline before its timer has run
    EXPECT_EQ(controller->sessionSummary(), "Quiet keep awake • 0m 0s remaining");
}

TEST_F(MonitoringTest, TheSummaryNamesTheModeAndInterval) {
    arm();
    // Armed with no session yet, which has a text of its own.
    EXPECT_EQ(controller->sessionSummary(), "Choose a shift, or let an app clock Dorvo in.");
    setPreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
    controller->setInterval(45);
    activateFromPanel();
    EXPECT_EQ(controller->sessionSummary(), "Wiggle • every 45 seconds");
    ASSERT_TRUE(sim.userInterface().statusItemPresentation());
    auto presentation = *sim.userInterface().statusItemPresentation();
    EXPECT_EQ(presentation.tooltip, "Dorvo's on the clock. • every 45s");
    EXPECT_EQ(presentation.accessibilityLabel, "Dorvo's on the clock.");
    EXPECT_TRUE(presentation.running);
    EXPECT_EQ(presentation.length, 44);
    EXPECT_EQ(presentation.title, "");
    controller->snooze(5);
    // The presentation was copied, so it has to be fetched again after the snooze. The tooltip is
    // now the bare status text, without the interval.
    presentation = *sim.userInterface().statusItemPresentation();
    EXPECT_EQ(presentation.tooltip, controller->statusText());
    EXPECT_EQ(presentation.accessibilityLabel, "Dorvo's on smoko.");
}

TEST_F(MonitoringTest, DiagnosticsCountAssertionsAndConditions) {
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    // The app runs before arming, so arming alone meets the rule and starts a session: one
    // condition and one assertion, with no panel click.
    sim.workspace().launchApp("com.example.Editor");
    arm();
    EXPECT_EQ(
        controller->diagnostics(),
        "Mode: Quiet keep awake. Active sleep assertions: 1. Automatic conditions: 1. No upcoming roster shifts.");
}

TEST_F(MonitoringTest, OpeningThePanelReconcilesAndEndsAShiftThatLostItsPermission) {
    setPreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
    activateFromPanel();
    sim.userInterface().closePopover();
    EXPECT_FALSE(controller->animator().visible());
    // The permission is withdrawn while the panel is closed; the click that opens it reconciles
    // and ends the shift, as Wiggle needs the permission.
    sim.accessibility().setTrusted(false);
    sim.userInterface().clickStatusItem();
    EXPECT_TRUE(sim.userInterface().popoverShown());
    EXPECT_TRUE(controller->animator().visible());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->trusted());
    // Taken with the panel open, so that an equal count after the next click shows that closing
    // does not refresh the status item.
    int updates = sim.userInterface().statusItemUpdates();
    sim.userInterface().clickStatusItem(); // a second click only closes it
    EXPECT_FALSE(sim.userInterface().popoverShown());
    EXPECT_EQ(sim.userInterface().statusItemUpdates(), updates);
}

TEST_F(MonitoringTest, OpeningThePanelKeepsAQuietShiftWithoutPermission) {
    activateFromPanel();
    sim.userInterface().closePopover();
    // The same loss as in the test before, but quiet keep awake does not depend on the permission,
    // so the shift runs on.
    sim.accessibility().setTrusted(false);
    sim.userInterface().clickStatusItem();
    EXPECT_TRUE(controller->running());
}

} // namespace
} // namespace dorvo::testing
