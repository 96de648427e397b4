// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic shifts on virtual time: rosters with lunch and suppression, app rules, displays, volumes,
// coalesced requests, and the decision order of reconcile.
#include "support/EngineFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

// Runs automatic shifts on virtual time and checks which conditions start, hold back and end them.
// Rosters, open apps, displays and volumes are turned into trigger tokens; reconcile compares
// these with the tokens a stop has suppressed and then starts or ends the session. Changes in the
// simulated system reach reconcile after a short coalescing delay, the passing of time through the
// 15-second tick, and setPreferences directly, which is why the tests advance by different
// amounts. A controller has to be armed before conditions count, so tests place the clock or the
// apps first and arm afterwards.
class ScenarioTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
        setPreferences([](Preferences& p) { p.mode = Mode::QuietKeepAwake; });
    }

    // A weekday roster 09:00-17:00 with lunch 12:00-13:00, the only automatic setting.
    Roster addRoster() {
        // The preferences get a copy with the same id, so the returned roster can be used to build
        // the token that the controller is expected to report.
        Roster roster;
        setPreferences([&](Preferences& p) { p.rosters.push_back(roster); });
        return roster;
    }

    // Moves the wall clock to `date` and runs what falls due on the way.
    void advanceTo(Date date) { advance(secondsBetween(now(), date)); }
};

TEST_F(ScenarioTest, ARosterShiftStartsAtTheFirstTickPausesForLunchAndAStopHoldsForThatOccurrenceOnly) {
    Roster roster = addRoster();
    sim.clock().setNow(today(8, 59, 50));
    arm();
    // With a roster as the sole setting just the last flag is on. Other tests show it off for an
    // app rule alone and on again once a session exists.
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:false:false:true");
    advanceTo(today(9, 0, 0));
    EXPECT_FALSE(controller->hasSession());
    advance(14.9); // the automation timer, armed at 08:59:50.01, ticks at 09:00:05.01
    EXPECT_TRUE(controller->hasSession());
    EXPECT_TRUE(controller->running());
    EXPECT_TRUE(controller->autoSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    // The number belongs to the occurrence and not to the moment of asking: another test gets the
    // same one at 12:30. The token therefore stays equal through lunch and until 17:00.
    std::string token = "roster:" + roster.id.string() + ":1765980000.0";
    EXPECT_EQ(controller->currentTriggers(), std::set<std::string>{token});

    // Ticks are 15 seconds apart, so a quarter of a minute past the hour is enough for one to
    // notice lunch.
    advanceTo(today(12, 0, 15));
    EXPECT_TRUE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Lunch break — back after smoko.");
    EXPECT_TRUE(sim.powerManagement().held().empty());
    advanceTo(today(13, 0, 15));
    EXPECT_TRUE(controller->running());

    clickInPanel();
    controller->toggleRunning();
    EXPECT_FALSE(controller->hasSession());
    // The stop suppresses the token that started the session. It stays suppressed while the
    // occurrence lasts, which keeps later ticks from restarting the shift, and is dropped once the
    // occurrence is over.
    EXPECT_EQ(controller->suppressed(), std::set<std::string>{token});
    advanceTo(today(16, 59, 50));
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    advanceTo(today(17, 0, 30));
    EXPECT_TRUE(controller->suppressed().empty());

    advanceTo(addSeconds(today(9, 0, 20), 86400)); // Thursday's occurrence has its own token
    EXPECT_TRUE(controller->running());
}

TEST_F(ScenarioTest, ARosterSessionWithoutALengthEndsWithItsOccurrence) {
    addRoster();
    sim.clock().setNow(today(16, 0, 0));
    arm();
    advance(15);
    ASSERT_TRUE(controller->running());
    // No length means no deadline, so what ends this session is the roster's token disappearing at
    // 17:00, seen by the next tick.
    EXPECT_FALSE(controller->deadline());
    advanceTo(today(17, 0, 20));
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
}

TEST_F(ScenarioTest, ARosterSessionThatReachesItsLengthDoesNotRestartInTheSameOccurrence) {
    addRoster();
    // The length is in minutes: 60 gives 3600 seconds, and the two advances below stop at 3599.9
    // and 3600.2, on either side of the deadline.
    controller->setShift(60);
    sim.clock().setNow(today(10, 0, 0));
    arm(); // inside the roster's hours: the session starts at once
    ASSERT_TRUE(controller->running());
    std::vector<std::string> texts;
    auto watch = controller->subscribe([&](ObservableProperty property) {
        if (property == ObservableProperty::StatusText) {
            texts.push_back(controller->statusText());
        }
    });
    advance(3599.9);
    EXPECT_TRUE(controller->running());
    advance(0.3); // an automation tick falls on the deadline too
    EXPECT_FALSE(controller->hasSession());
    // Searches the collected texts and not the current one, because the tick at the same moment
    // (3600 is 240 times 15) may already have replaced the message.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Shift finished. Dorvo's on smoko."), texts.end());
    advanceTo(today(16, 59, 0));
    EXPECT_FALSE(controller->hasSession());
}

TEST_F(ScenarioTest, TriggerTokensWhileDisarmedStillNameRostersButNoApps) {
    Roster roster = addRoster();
    setPreferences([](Preferences& p) {
        p.rules.emplace_back("Editor", "com.example.Editor");
        p.displayTrigger = true;
        p.volumeTrigger = "Backup";
    });
    sim.workspace().launchApp("com.example.Editor");
    sim.screens().connect(ScreenInfo{2, "HDMI-1", DisplayRect{1440, 0, 1920, 1080}, false});
    sim.volumes().mount("Backup");
    Date noon = today(12, 30, 0);
    auto env = controller->environment();
    // The app, display and volume conditions are true by now, so the empty environment comes from
    // being disarmed and not from missing conditions.
    EXPECT_TRUE(env.runningApps.empty());
    EXPECT_FALSE(env.externalDisplay);
    EXPECT_TRUE(env.volumes.empty());
    auto tokens = controller->triggerTokens(noon);
    std::string token = "roster:" + roster.id.string() + ":1765980000.0";
    EXPECT_EQ(tokens.all, std::set<std::string>{token});
    EXPECT_TRUE(tokens.ready.empty()); // at lunch

    arm();
    // The four are the roster, the editor, the display and the volume. The roster is ready at
    // 13:00:00 exactly, so the end of lunch no longer belongs to lunch.
    tokens = controller->triggerTokens(today(13, 0, 0));
    EXPECT_EQ(tokens.ready.size(), 4u);
    EXPECT_TRUE(tokens.all.contains("display"));
    EXPECT_TRUE(tokens.all.contains("volume"));
}

TEST_F(ScenarioTest, TheEnvironmentReadsOnlyWhatSomeSettingNeeds) {
    setPreferences([](Preferences& p) {
        p.rules.emplace_back("Editor", "com.example.Editor");
        p.rules.emplace_back("Call", "com.example.Call", RuleAction::PauseWhenFrontmost);
        p.rules.emplace_back("Off", "com.example.Off", RuleAction::ActivateWhileOpen, false);
        p.rules.emplace_back("Twice", "com.example.Editor");
    });
    for (const char* id : {"com.example.Editor", "com.example.Call", "com.example.Off", "com.example.Other"}) {
        sim.workspace().launchApp(id);
    }
    sim.workspace().launchApp(RunningApp{std::nullopt, "No identifier"});
    sim.workspace().activateApp("com.example.Editor");
    arm();
    auto env = controller->environment();
    // Off is left out because its rule is disabled, Other because no rule names it, and the app
    // without an identifier because it cannot be matched. The editor appears once despite its two
    // rules.
    EXPECT_EQ(env.runningApps, (std::set<std::string>{"com.example.Call", "com.example.Editor"}));
    EXPECT_EQ(env.frontmost, "com.example.Editor");
    EXPECT_EQ(controller->triggerTokens(now()).all.size(), 2u); // two rules name the running editor
    // The disabled rule was the one pausing for a frontmost app. Without it the frontmost app is
    // not read, although the editor is still in front.
    setPreferences([](Preferences& p) { p.rules[1].enabled = false; });
    EXPECT_FALSE(controller->environment().frontmost);
}

TEST_F(ScenarioTest, TenAppLaunchesWithinAHundredMillisecondsCauseOneReconcile) {
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    arm();
    EXPECT_EQ(controller->monitorConfiguration(), "true:false:false:false:false");
    clearNotifications();
    for (int i = 0; i < 10; ++i) {
        sim.workspace().launchApp("com.example.App" + std::to_string(i));
        advance(0.01);
    }
    // The loop took 0.1 seconds, so this reaches 0.149 and the next step 0.151. The delay of 0.15
    // thus runs from the first launch; if later launches restarted it, the last one at 0.09 would
    // push the reconcile to 0.24.
    advance(0.049);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 0);
    advance(0.002);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 1);
    advance(1);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 1);
}

TEST_F(ScenarioTest, AnActivateWhileOpenAppStartsASessionAsItLaunchesAndEndsItWhenItQuits) {
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    arm();
    sim.workspace().launchApp("com.example.Editor");
    advance(0.14);
    EXPECT_FALSE(controller->hasSession());
    advance(0.02);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->currentTriggers().size(), 1u);
    sim.workspace().quitApp("com.example.Editor");
    advance(0.2);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
}

TEST_F(ScenarioTest, AStopHoldsAnAppConditionBackUntilTheAppQuits) {
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    sim.workspace().launchApp("com.example.Editor");
    arm();
    ASSERT_TRUE(controller->running());
    clickInPanel();
    controller->toggleRunning();
    advance(60);
    EXPECT_FALSE(controller->hasSession());
    // Quitting removes the token, and with it the suppression, so the relaunch below counts as a
    // new condition.
    sim.workspace().quitApp("com.example.Editor");
    advance(0.2);
    EXPECT_TRUE(controller->suppressed().empty());
    sim.workspace().launchApp("com.example.Editor");
    advance(0.2);
    EXPECT_TRUE(controller->running());
}

TEST_F(ScenarioTest, APauseWhenFrontmostRuleHoldsEverySessionBack) {
    setPreferences([](Preferences& p) {
        p.rules.emplace_back("Video call", "com.example.Call", RuleAction::PauseWhenFrontmost);
        // Two rules name the same app; the status has to show the first one's name.
        p.rules.emplace_back("Second rule", "com.example.Call", RuleAction::PauseWhenFrontmost);
    });
    sim.workspace().launchApp("com.example.Call");
    activateFromPanel();
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->monitorConfiguration(), "true:true:false:false:true");
    sim.workspace().activateApp("com.example.Call");
    advance(0.2);
    EXPECT_TRUE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Giving way to Video call.");
    sim.workspace().activateApp("com.example.Other");
    advance(0.2);
    EXPECT_TRUE(controller->running());
}

TEST_F(ScenarioTest, AnExternalDisplayStartsAndEndsAnAutomaticSession) {
    sim.screens().connect(ScreenInfo{2, "HDMI-1", DisplayRect{1440, 0, 1920, 1080}, false});
    arm();
    EXPECT_FALSE(controller->hasSession());
    setPreferences([](Preferences& p) { p.displayTrigger = true; });
    EXPECT_TRUE(controller->running()); // the settings change reconciles at once
    sim.screens().disconnect(2);
    advance(0.2);
    EXPECT_FALSE(controller->hasSession());
    // A screen without an identifier does not count as an external display, so nothing starts.
    sim.screens().connect(ScreenInfo{std::nullopt, "No identifier", DisplayRect{0, 900, 800, 600}, false});
    advance(0.2);
    EXPECT_FALSE(controller->hasSession());
}

TEST_F(ScenarioTest, AVolumeTriggerMatchesItsNameExactly) {
    setPreferences([](Preferences& p) { p.volumeTrigger = "Backup"; });
    arm();
    EXPECT_EQ(controller->monitorConfiguration(), "false:false:true:false:false");
    // Neither a name differing in case nor a volume without a name may match.
    sim.volumes().mount("backup");
    sim.volumes().mount(std::nullopt);
    advance(0.2);
    EXPECT_FALSE(controller->hasSession());
    sim.volumes().mount("Backup");
    advance(0.2);
    EXPECT_TRUE(controller->running());
    sim.volumes().unmount("Backup");
    advance(0.2);
    EXPECT_FALSE(controller->hasSession());
}

// One ready condition is enough: the roster is at lunch at 12:30, but the display keeps the shift
// working and the lunch text away.
TEST_F(ScenarioTest, ARosterAtLunchWithAnotherConditionKeepsWorking) {
    addRoster();
    setPreferences([](Preferences& p) { p.displayTrigger = true; });
    sim.screens().connect(ScreenInfo{2, "HDMI-1", DisplayRect{1440, 0, 1920, 1080}, false});
    sim.clock().setNow(today(12, 30, 0));
    arm();
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
}

TEST_F(ScenarioTest, AManualSessionOutlivesItsAutomaticConditions) {
    setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
    sim.workspace().launchApp("com.example.Editor");
    activateFromPanel();
    sim.workspace().quitApp("com.example.Editor");
    advance(0.2);
    EXPECT_TRUE(controller->running());
    EXPECT_TRUE(controller->manualSession());
}

TEST_F(ScenarioTest, ADisarmedReconcileTouchesOnlyTheWorkingFlagAndTheText) {
    addRoster();
    // Ten o'clock lies within the roster's hours, so an armed controller would start a session
    // here.
    sim.clock().setNow(today(10, 0, 0));
    clearNotifications();
    controller->reconcile(now());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_TRUE(controller->suppressed().empty());
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko. Activate to resume.");
    for (const auto& property : notifications) {
        EXPECT_TRUE(property == ObservableProperty::Running || property == ObservableProperty::StatusText ||
                    property == ObservableProperty::Trusted)
            << static_cast<int>(property);
    }
}

TEST_F(ScenarioTest, SettingsOutOfRangeClearTheSessionButKeepSuppression) {
    activateFromPanel();
    controller->setShift(30);
    ASSERT_TRUE(controller->deadline());
    controller->setDistance(0);
    controller->reconcile(now());
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->deadline());
    EXPECT_EQ(controller->statusText(), "Check settings — a value is outside the allowed range.");
    controller->setDistance(3);
    clickInPanel();
    controller->toggleRunning();
    EXPECT_TRUE(controller->running());
    // setPreferences reconciles at once, so no explicit call is needed, unlike after setDistance
    // above.
    setPreferences([](Preferences& p) { p.idleSeconds = 1; });
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Check settings — a value is outside the allowed range.");
}

TEST_F(ScenarioTest, ALostConsoleSessionPausesAtTheNextReconcile) {
    activateFromPanel();
    // Quiet mode has no movement step that could notice this, so it takes the automation tick.
    sim.consoleSession().setSession(ConsoleSessionInfo{true, std::nullopt});
    advance(15);
    EXPECT_TRUE(controller->locked());
    EXPECT_EQ(controller->statusText(), "Open Dorvo and activate after unlocking or waking.");
}

} // namespace
} // namespace dorvo::testing

namespace dorvo::testing {
namespace {

// The token must be the same text whenever it is built, as it is compared with the suppressed
// ones. The number keeps one decimal even when whole (0 gives 0.0) and avoids an exponent:
// 1700000000 would be shorter as 1.7e+09, but the plain digits are expected.
TEST(RosterTokenTest, WritesTheStartInItsShortestPlainForm) {
    struct Case {
        double start;
        const char* text;
    };
    for (const auto& c : {Case{1765980000.0, "roster:ID:1765980000.0"}, Case{1700000000.0, "roster:ID:1700000000.0"},
                          Case{0.0, "roster:ID:0.0"}, Case{1765980000.5, "roster:ID:1765980000.5"},
                          Case{-3600.0, "roster:ID:-3600.0"}}) {
        EXPECT_EQ(rosterToken("ID", c.start), c.text);
    }
}

} // namespace
} // namespace dorvo::testing
