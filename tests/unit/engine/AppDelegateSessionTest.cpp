// SPDX-License-Identifier: GPL-3.0-or-later
// Arming on genuine interaction and the manual controls: activate, stop, pause, snooze, extend, shift length.
#include "support/EngineFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

// Launches the controller with the startup tip dismissed and quiet mode chosen, but leaves it
// disarmed. A test that needs a session has to arm it first, through arm() or activateFromPanel().
class SessionTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
        advance(1);
        // Quiet mode lets a session start without the pointer permission that Mode::Wiggle asks
        // for, so the tests here need not grant it.
        setPreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
    }
};

// One change applied to an otherwise acceptable click, and whether panelInteraction() should still
// accept the result.
struct InteractionCase {
    const char* name;
    std::function<void(SimPlatform&)> setup;
    bool genuine;
};

class PanelInteractionTest : public EngineFixture, public ::testing::WithParamInterface<InteractionCase> {};

// The popover click made first is valid by itself, which the FreshClick case proves with an empty
// setup. Each other case then disturbs that state, so a refusal can be put down to its setup.
TEST_P(PanelInteractionTest, AcceptsOnlyAFreshClickOrKeyInOurWindow) {
    launch();
    auto& ui = sim.userInterface();
    ui.showPopover();
    ui.clickIn(EventWindow::Popover);
    GetParam().setup(sim);
    EXPECT_EQ(controller->panelInteraction(), GetParam().genuine);
}

// Input events are stamped in uptime seconds, so the cases build their timestamps from the same
// clock that they advance.
double uptime(SimPlatform& sim) {
    return sim.clock().uptime();
}

// The age limit excludes its end: a click exactly 2.0 seconds old is refused, as is one of 2.5.
// The remaining refusals keep the click fresh and change its type, its window, or the state of the
// popover, application or console.
INSTANTIATE_TEST_SUITE_P(
    Events, PanelInteractionTest,
    ::testing::Values(
        InteractionCase{"FreshClick", [](SimPlatform&) {}, true},
        InteractionCase{
            "KeyUpInSettings",
            [](SimPlatform& s) {
                // The window has to be showing before its event counts. This case also shows that
                // a key release is accepted, not just a mouse press.
                s.userInterface().showSettingsWindow();
                s.userInterface().setCurrentEvent(InputEvent{InputEventType::KeyUp, uptime(s), EventWindow::Settings});
            },
            true},
        InteractionCase{"SettingsWindowHidden",
                        [](SimPlatform& s) {
                            // Showing and then hiding the window proves that it must be visible
                            // now; having been open earlier is not enough.
                            s.userInterface().showSettingsWindow();
                            s.userInterface().hideSettingsWindow();
                            s.userInterface().clickIn(EventWindow::Settings);
                        },
                        false},
        InteractionCase{"LateClick", [](SimPlatform& s) { s.clock().advance(2.5); }, false},
        InteractionCase{"ExactlyTwoSecondsOld", [](SimPlatform& s) { s.clock().advance(2.0); }, false},
        InteractionCase{"FutureTimestamp",
                        [](SimPlatform& s) {
                            // One second ahead gives an age of -1, which a check for "less than
                            // two seconds old" alone would let through.
                            s.userInterface().setCurrentEvent(
                                InputEvent{InputEventType::LeftMouseDown, uptime(s) + 1, EventWindow::Popover});
                        },
                        false},
        InteractionCase{"RightMouseDown",
                        [](SimPlatform& s) {
                            s.userInterface().setCurrentEvent(
                                InputEvent{InputEventType::RightMouseDown, uptime(s), EventWindow::Popover});
                        },
                        false},
        InteractionCase{"NoCurrentEvent", [](SimPlatform& s) { s.userInterface().setCurrentEvent(std::nullopt); },
                        false},
        InteractionCase{"PopoverClosed", [](SimPlatform& s) { s.userInterface().closePopover(); }, false},
        InteractionCase{"OtherWindow", [](SimPlatform& s) { s.userInterface().clickIn(EventWindow::Other); }, false},
        InteractionCase{"ApplicationInactive", [](SimPlatform& s) { s.userInterface().setActive(false); }, false},
        InteractionCase{"ConsoleNotInteractive", [](SimPlatform& s) { s.consoleSession().setInteractive(false); },
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call sees the same event at the same age, so it fails because the event was used up,
// not because it went stale.
TEST_F(SessionTest, OneEventAuthorisesOnlyOnce) {
    clickInPanel();
    EXPECT_TRUE(controller->panelInteraction());
    EXPECT_FALSE(controller->panelInteraction());
    // Gives the next click a later timestamp than the one already used, so it counts as a new
    // event.
    sim.clock().advance(0.5);
    clickInPanel();
    EXPECT_TRUE(controller->panelInteraction());
}

// Both panel entry points report through settingsMessage(), each with its own text, and leave the
// controller locked without a session.
TEST_F(SessionTest, NotGenuineInteractionOnlyReportsIt) {
    sim.userInterface().setCurrentEvent(std::nullopt);
    controller->armFromPanel();
    EXPECT_EQ(controller->settingsMessage(), "Use Dorvo's panel after unlocking to allow this session.");
    controller->activateFromPanel(std::nullopt);
    EXPECT_EQ(controller->settingsMessage(), "Activate Dorvo in his panel after unlocking.");
    EXPECT_TRUE(controller->locked());
    EXPECT_FALSE(controller->hasSession());
}

// A direct activate() does not arm. While the controller is locked it reports through
// statusText(), whereas activateFromPanel() uses settingsMessage().
TEST_F(SessionTest, ActivatingWhileDisarmedSaysSo) {
    controller->activate(std::nullopt);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Activate Dorvo in his panel after unlocking.");
}

// Arming unlocks the controller but starts no shift, so the status still says he is on smoko.
TEST_F(SessionTest, ArmingRegistersMonitoringAndReconciles) {
    arm();
    EXPECT_FALSE(controller->locked());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    EXPECT_EQ(controller->shortcutStatus(), "Global shortcut disabled.");
}

// A refused finish time must leave the running session and its deadline as they were. The time has
// to lie strictly after now, so 0.0 is refused like -30.0, and 25 hours is too far ahead.
TEST_F(SessionTest, FinishTimesOutsideTheNextDayAreRefused) {
    controller->setShift(60);
    activateFromPanel();
    Date deadline = *controller->deadline();
    for (double ahead : {-30.0, 0.0, 25 * 3600.0}) {
        // Time moves on in each round, so a deadline wrongly recomputed as an hour from now would
        // differ from the saved one.
        sim.clock().advance(1);
        activateFromPanel(addSeconds(now(), ahead));
        EXPECT_EQ(controller->settingsMessage(), "Choose a finish time in the future.") << ahead;
        EXPECT_EQ(controller->deadline(), deadline) << ahead;
        EXPECT_TRUE(controller->running()) << ahead;
    }
    sim.clock().advance(1);
    // 23 hours is within the limit, and an explicit finish time takes the place of the 60-minute
    // shift length.
    Date until = addSeconds(now(), 23 * 3600.0);
    activateFromPanel(until);
    EXPECT_EQ(controller->deadline(), until);
}

// 90 minutes are 5400 seconds: the shift still runs at 5399.9 and has ended at 5400.1. The summary
// keeps counting in minutes above 60 instead of changing to hours.
TEST_F(SessionTest, AManualShiftOfNinetyMinutesEndsOnTimeWithOneNotification) {
    setPreferences([](Preferences& p) { p.notify = true; });
    controller->setShift(90);
    activateFromPanel();
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    EXPECT_EQ(controller->sessionSummary(), "Quiet keep awake • 90m 0s remaining");
    advance(5399.9);
    EXPECT_TRUE(controller->running());
    advance(0.2);
    EXPECT_FALSE(controller->running());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Shift finished. Dorvo's on smoko.");
    EXPECT_TRUE(sim.powerManagement().held().empty());
    ASSERT_EQ(sim.notifications().posted().size(), 1u);
    EXPECT_EQ(sim.notifications().posted()[0].title, "Dorvo's shift is finished");
    EXPECT_EQ(sim.notifications().posted()[0].body, "Dorvo's on smoko.");
    // Another hour passes to show that the finished shift does not notify again.
    advance(3600);
    EXPECT_EQ(sim.notifications().posted().size(), 1u);
}

// Uses one-minute shifts, each run 0.1 seconds past its end. The first has the setting off, the
// next two have setting and permission, and the last has lost the permission.
TEST_F(SessionTest, FinishNotificationsNeedTheSettingAndPermissionAndNeverRepeatAnIdentifier) {
    controller->setShift(1);
    activateFromPanel();
    advance(60.1);
    EXPECT_TRUE(sim.notifications().posted().empty());
    setPreferences([](Preferences& p) { p.notify = true; });
    // The previous shift has ended by itself, so each toggle starts a new one with the same
    // one-minute length. Two are needed to compare identifiers.
    for (int i = 0; i < 2; ++i) {
        clickInPanel();
        controller->toggleRunning();
        advance(60.1);
    }
    ASSERT_EQ(sim.notifications().posted().size(), 2u);
    EXPECT_NE(sim.notifications().posted()[0].identifier, sim.notifications().posted()[1].identifier);
    sim.notifications().setGranted(false);
    clickInPanel();
    controller->toggleRunning();
    advance(60.1);
    EXPECT_EQ(sim.notifications().posted().size(), 2u);
}

// No shift length is set, so activation leaves the deadline empty and the session still runs two
// days later.
TEST_F(SessionTest, WithoutAShiftLengthTheSessionHasNoEnd) {
    activateFromPanel();
    EXPECT_FALSE(controller->deadline());
    advance(86400 * 2);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->sessionSummary(), "Quiet keep awake • no cursor movement");
}

// Snooze lengths are held between 1 and 1440 minutes: 0 becomes 60 seconds and 2000 becomes a full
// day. During a snooze the power assertions are released while the deadline stays put.
TEST_F(SessionTest, SnoozeIsClampedAndKeepsTheDeadline) {
    controller->setShift(60);
    activateFromPanel();
    Date deadline = *controller->deadline();
    controller->snooze(0);
    EXPECT_EQ(controller->snoozeUntil(), addSeconds(now(), 60));
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko until 5:01 AM.");
    EXPECT_FALSE(controller->running());
    EXPECT_TRUE(sim.powerManagement().held().empty());
    EXPECT_EQ(controller->deadline(), deadline);
    // Once the minute is over the session resumes without any new click, and the snooze time is
    // cleared.
    advance(60.1);
    EXPECT_TRUE(controller->running());
    EXPECT_FALSE(controller->snoozeUntil());
    controller->snooze(2000);
    EXPECT_EQ(controller->snoozeUntil(), addSeconds(now(), 1440 * 60));
}

// The shift ends after 10 minutes although 20 minutes of snooze are left, so the deadline has to
// be watched while snoozing too.
TEST_F(SessionTest, ASnoozePastTheDeadlineEndsTheShiftAtTheDeadline) {
    controller->setShift(10);
    activateFromPanel();
    controller->snooze(30);
    advance(600.1);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Shift finished. Dorvo's on smoko.");
}

TEST_F(SessionTest, SnoozeAndExtendWithoutASessionDoNothing) {
    arm();
    // Drops what arming itself reported, so the empty list at the end speaks for the two calls
    // below.
    clearNotifications();
    controller->snooze(15);
    controller->extendShift(15);
    EXPECT_FALSE(controller->snoozeUntil());
    EXPECT_FALSE(controller->deadline());
    EXPECT_TRUE(notifications.empty());
}

// Without a deadline the extension counts from now. With one it is added to it and then capped: 23
// h 50 min plus 15 min would be 24 h 5 min, so the result is 86400 seconds ahead.
TEST_F(SessionTest, ExtendingNeverGoesPastADayAhead) {
    activateFromPanel();
    controller->extendShift(15);
    EXPECT_EQ(controller->deadline(), addSeconds(now(), 15 * 60));
    activateFromPanel(addSeconds(now(), 23 * 3600 + 50 * 60));
    controller->extendShift(15);
    EXPECT_EQ(controller->deadline(), addSeconds(now(), 86400));
}

// Ten minutes in, a length of 30 puts the end 30 minutes from now, which is 40 minutes after the
// start. A length of 0 removes the end without stopping the session.
TEST_F(SessionTest, ChangingTheShiftLengthReschedulesFromNow) {
    controller->setShift(60);
    activateFromPanel();
    advance(600);
    controller->setShift(30);
    EXPECT_EQ(controller->deadline(), addSeconds(now(), 30 * 60));
    controller->setShift(0);
    EXPECT_FALSE(controller->deadline());
    EXPECT_TRUE(controller->running());
}

// The permission check comes before arming, so a refused start leaves the controller locked as
// well as without a session.
TEST_F(SessionTest, ToggleAsksForPermissionBeforeMovingThePointer) {
    sim.accessibility().setTrusted(false);
    setPreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
    clickInPanel();
    controller->toggleRunning();
    ASSERT_EQ(sim.userInterface().alerts().size(), 1u);
    EXPECT_EQ(sim.userInterface().alerts()[0].messageText, "Allow Dorvo the Jostlet to move the pointer");
    EXPECT_FALSE(controller->hasSession());
    EXPECT_TRUE(controller->locked());

    // Trust is still withheld here. Quiet mode starts regardless, and the alert count staying at 1
    // shows that it did not ask.
    setPreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
    clickInPanel();
    controller->toggleRunning();
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(sim.userInterface().alerts().size(), 1u);
    clickInPanel();
    controller->toggleRunning();
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
}

TEST_F(SessionTest, SleepEndsTheShiftAndDisarmsForGood) {
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    activateFromPanel();
    ASSERT_TRUE(controller->running());
    // Confirms the shortcut was registered, so that its absence after sleep means it was removed.
    ASSERT_TRUE(sim.hotKeys().isRegistered(13, 0x1800));
    sim.systemEvents().post(SystemEvent::WillSleep);
    EXPECT_TRUE(controller->locked());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Open Dorvo and activate after unlocking or waking.");
    EXPECT_EQ(controller->shortcutStatus(), "Activate Dorvo in his panel to allow shortcuts.");
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));
    EXPECT_EQ(sim.hotKeys().handlerCount(), 0);
    EXPECT_FALSE(sim.userInterface().popoverShown());
    EXPECT_FALSE(controller->animator().visible());
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:false:false:false");
    // With no timers left, nothing is scheduled that could bring the session back; the hour that
    // follows confirms it.
    EXPECT_TRUE(sim.runLoop().timers().empty());
    advance(3600);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_TRUE(controller->locked());
}

// Every round activates again, which also shows that a fresh panel activation recovers from the
// previous event.
TEST_F(SessionTest, EveryDisarmingEventPauses) {
    for (auto event :
         {SystemEvent::ScreensDidSleep, SystemEvent::SessionDidResignActive, SystemEvent::ScreenIsLocked}) {
        activateFromPanel();
        ASSERT_TRUE(controller->running());
        sim.systemEvents().post(event);
        EXPECT_TRUE(controller->locked());
        EXPECT_FALSE(controller->hasSession());
    }
}

// The queued request must be cancelled along with the session, or it would run later against a
// paused controller.
TEST_F(SessionTest, APendingReconcileIsDroppedByAPause) {
    activateFromPanel();
    controller->requestReconcile();
    sim.systemEvents().post(SystemEvent::ScreenIsLocked);
    EXPECT_EQ(sim.runLoop().pendingWork(), 0);
}

// If the chosen app is not open at activation, the shift falls back on its time limit. If it is
// open, its closing ends the shift early.
TEST_F(SessionTest, TheCompletionAppFinishesAManualShift) {
    setPreferences([](Preferences& p) {
        p.endWithApp = "com.example.Render";
        p.notify = true;
    });
    controller->setShift(60);
    activateFromPanel();
    EXPECT_EQ(controller->settingsMessage(), "Completion app isn't open; the shift will use its time limit.");
    EXPECT_FALSE(controller->completionAppWasOpen());
    EXPECT_TRUE(controller->running());

    // Cleared so that the empty message expected below can't be confused with the earlier warning.
    controller->setSettingsMessage("");
    sim.workspace().launchApp("com.example.Render");
    // Activating again during the running session checks afresh whether the app is open, which
    // turns on the last monitoring flag.
    activateFromPanel();
    EXPECT_TRUE(controller->completionAppWasOpen());
    EXPECT_EQ(controller->settingsMessage(), "");
    EXPECT_EQ(controller->monitorConfiguration(), "true:false:false:false:true");
    sim.workspace().quitApp("com.example.Render");
    advance(0.15);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Job done — the app has closed.");
    // Nothing is posted although notify is on: ending through the app, unlike reaching the
    // deadline, sends no finish notification.
    EXPECT_TRUE(sim.notifications().posted().empty());
}

} // namespace
} // namespace dorvo::testing

namespace dorvo::testing {
namespace {

struct LaunchAnswerCase {
    const char* name;
    bool interactive;
    const char* status; // once the system has answered
};

class LaunchAnswerTest : public EngineFixture, public ::testing::WithParamInterface<LaunchAnswerCase> {};

// At launch the system may not have said yet whether this session is in front (its answer comes through the event
// loop). Meanwhile Dorvo shows his disarmed state, never the away one, and the answer is judged as soon as it comes,
// not at the next automation tick.
TEST_P(LaunchAnswerTest, TheSessionIsJudgedOnceTheSystemAnswers) {
    sim.defaults().setBool("startupTipDismissed", true);
    // Has to come before launch, so that the controller starts up without an answer.
    sim.consoleSession().setUnanswered();
    launch();
    advance(1);
    EXPECT_TRUE(controller->locked());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko. Activate to resume.");

    sim.consoleSession().setInteractive(GetParam().interactive);
    advance(1);
    EXPECT_EQ(controller->statusText(), GetParam().status);
    // Being in front permits arming but does not cause it, so the controller is still armed
    // explicitly here.
    if (GetParam().interactive) {
        arm();
        EXPECT_FALSE(controller->locked());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LaunchAnswerTest,
                         ::testing::Values(LaunchAnswerCase{"InFront", true, "Dorvo's on smoko. Activate to resume."},
                                           LaunchAnswerCase{"SwitchedAway", false,
                                                            "Open Dorvo and activate after unlocking or waking."}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dorvo::testing
