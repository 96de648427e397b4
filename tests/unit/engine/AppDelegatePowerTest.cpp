// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps the machine awake: the sleep assertion per mode, power guards, the permission, and the
// movement timer driven by the controller.
#include "support/EngineFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

// Drives one controller against simulated power, permission, pointer and console services on
// virtual time, and checks when it works, what it holds and what it tells the user. A test
// prepares mode, preferences and simulator, starts a session, then advances time so that timers
// and the 15-second automation tick run. Having a session and working are separate: a guard, a
// refused hold or a missing permission stops the work while the session stays, and a later tick
// can resume it. Loops over several cases share one controller, so the end of a round stops the
// session for the next.
class PowerTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
    }
};

// setup may change the power sources, the preferences or both. status also decides whether work is
// expected: just the on-the-clock text means running with one assertion held, another text means
// neither.
struct GuardCase {
    const char* name;
    std::function<void(SimPowerSources&, Preferences&)> setup;
    const char* status;
};

class PowerGuardTest : public PowerTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PowerGuardTest, HoldsTheShiftBackWithItsReason) {
    Preferences preferences = controller->preferences();
    preferences.mode = Mode::QuietKeepAwake;
    GetParam().setup(sim.powerSources(), preferences);
    controller->setPreferences(preferences);
    activateFromPanel();
    EXPECT_TRUE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), GetParam().status);
    EXPECT_EQ(controller->running(), std::string(GetParam().status) == "Dorvo's on the clock.");
    EXPECT_EQ(sim.powerManagement().held().size(), controller->running() ? 1u : 0u);
}

// The last argument makes the case name the test name, which GoogleTest wants unique and free of
// spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Guards, PowerGuardTest,
    ::testing::Values(GuardCase{"MainsOnlyOnBattery",
                                [](SimPowerSources& s, Preferences& p) {
                                    // At 5% the battery cutoff would hold the shift back too, so
                                    // the expected text shows that the mains rule is reported
                                    // first. The next two cases place the cutoff and show it is
                                    // inclusive: 15% waits, 16% works.
                                    s.setBatteryPercent(5, false);
                                    p.acOnly = true;
                                },
                                "Waiting for mains power."},
                      GuardCase{"AtTheCutoff", [](SimPowerSources& s, Preferences&) { s.setBatteryPercent(15, false); },
                                "Battery at 15% — saving the last bit."},
                      GuardCase{"AboveTheCutoff",
                                [](SimPowerSources& s, Preferences&) { s.setBatteryPercent(16, false); },
                                "Dorvo's on the clock."},
                      GuardCase{"LowPowerRespected", [](SimPowerSources& s, Preferences&) { s.setLowPowerMode(true); },
                                "Low Power Mode is on."},
                      GuardCase{"LowPowerIgnored",
                                [](SimPowerSources& s, Preferences& p) {
                                    s.setLowPowerMode(true);
                                    p.respectLowPower = false;
                                },
                                "Dorvo's on the clock."},
                      GuardCase{"BatteryBeatsLowPower",
                                [](SimPowerSources& s, Preferences&) {
                                    // Both guards apply, 10% being under the cutoff, yet one
                                    // reason is shown: the battery comes before low power mode.
                                    s.setBatteryPercent(10, false);
                                    s.setLowPowerMode(true);
                                },
                                "Battery at 10% — saving the last bit."},
                      GuardCase{"NoBatteryInformation",
                                [](SimPowerSources& s, Preferences& p) {
                                    // Without power source information neither the mains rule nor
                                    // a cutoff of 90 applies. Treating the unknown as battery
                                    // power would keep such a machine waiting for good.
                                    s.setSources(std::nullopt);
                                    p.acOnly = true;
                                    p.batteryCutoff = 90;
                                },
                                "Dorvo's on the clock."}),
    [](const auto& info) { return std::string(info.param.name); });

// The guard does not end the session, so no second activation is needed. The charge stays at 80%
// and just the mains flag changes before the tick.
TEST_F(PowerTest, AClearedGuardLetsTheSessionWorkAtTheNextTick) {
    useMode(Mode::QuietKeepAwake);
    setPreferences([](Preferences& p) { p.acOnly = true; });
    sim.powerSources().setBatteryPercent(80, false);
    activateFromPanel();
    ASSERT_EQ(controller->statusText(), "Waiting for mains power.");
    sim.powerSources().setBatteryPercent(80, true);
    advance(15);
    EXPECT_TRUE(controller->running());
}

// Counts requests as well as held assertions: the held count alone would miss a controller that
// releases and retakes its assertion at each tick.
TEST_F(PowerTest, TheAssertionIsTakenOnceInQuietAndBothAndNeverInWiggle) {
    struct Case {
        Mode mode;
        std::size_t held;
    };
    for (const auto& c : {Case{Mode::QuietKeepAwake, 1}, Case{Mode::Both, 1}, Case{Mode::Wiggle, 0}}) {
        useMode(c.mode);
        // createCalls keeps growing across the modes, so this is the baseline. For Both the
        // difference after four ticks must be 1; asking again at each tick would give 5.
        int created = sim.powerManagement().createCalls();
        activateFromPanel();
        ASSERT_TRUE(controller->running()) << spelling(c.mode);
        advance(60); // four automation ticks reconcile again
        EXPECT_EQ(sim.powerManagement().held().size(), c.held) << spelling(c.mode);
        EXPECT_EQ(sim.powerManagement().createCalls() - created, static_cast<int>(c.held)) << spelling(c.mode);
        clickInPanel();
        controller->toggleRunning();
        EXPECT_TRUE(sim.powerManagement().held().empty()) << spelling(c.mode);
    }
}

// The swap happens inside setPreferences, with no time advanced. The count staying at 1 shows that
// the old assertion is released and not left beside the new one.
TEST_F(PowerTest, SwitchingDisplayAwakeSwapsTheAssertion) {
    useMode(Mode::Both);
    activateFromPanel();
    ASSERT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_EQ(sim.powerManagement().held().begin()->second.type, AssertionType::PreventUserIdleSystemSleep);
    setPreferences([](Preferences& p) { p.displayAwake = true; });
    ASSERT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_EQ(sim.powerManagement().held().begin()->second.type, AssertionType::PreventUserIdleDisplaySleep);
    EXPECT_EQ(sim.powerManagement().held().begin()->second.name, "Dorvo's active shift");
}

// A refusal is not final: the session survives it, and the next tick asks again without the user
// activating anew.
TEST_F(PowerTest, ARefusedAssertionStopsWorkingButKeepsTheSession) {
    useMode(Mode::Both);
    sim.powerManagement().setRefuse(true);
    activateFromPanel();
    EXPECT_TRUE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Couldn't keep macOS awake. Try activating again.");
    EXPECT_EQ(timersWith(30, true), 0); // no movement timer
    EXPECT_FALSE(controller->animator().targetRunning());
    sim.powerManagement().setRefuse(false);
    advance(15);
    EXPECT_TRUE(controller->running());
}

// A desktop service that answers late: until the hold is granted the shift does not show as working (no green
// dot, no dancing, no nudging, no hold counted), later reconciles do not ask again, and the answer moves the
// shift on at once: working when held, the refusal when refused, asked again at the next tick.
TEST_F(PowerTest, APendingHoldShowsNoWorkUntilTheSystemAnswers) {
    for (bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        useMode(Mode::Both);
        sim.powerManagement().setHoldAnswers(true);
        const int asked = sim.powerManagement().createCalls();
        activateFromPanel();
        // Pending and refused must look alike apart from the status text, so both states go
        // through the same checks.
        auto expectNotWorking = [&](const char* status) {
            EXPECT_TRUE(controller->hasSession());
            EXPECT_FALSE(controller->running());
            EXPECT_EQ(controller->statusText(), status);
            EXPECT_FALSE(controller->animator().targetRunning());
            EXPECT_EQ(timersWith(30, true), 0); // no movement timer
            EXPECT_EQ(controller->assertions().count(), 0);
            EXPECT_NE(controller->diagnostics().find("Active sleep assertions: 0."), std::string::npos);
        };
        expectNotWorking("Dorvo's clocking in…");
        advance(15); // the automation tick reconciles
        expectNotWorking("Dorvo's clocking in…");
        // The activation made the one request. The tick adds none, because a pending hold counts
        // as already asked for.
        EXPECT_EQ(sim.powerManagement().createCalls(), asked + 1);

        // No time is advanced after the answer, so the checks below show that the answer itself
        // moves the shift on.
        ASSERT_TRUE(sim.powerManagement().answerPending(grant));
        if (grant) {
            EXPECT_TRUE(controller->running());
            EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
            EXPECT_TRUE(controller->animator().targetRunning());
            EXPECT_EQ(timersWith(30, true), 1);
            EXPECT_EQ(controller->assertions().count(), 1);
        } else {
            expectNotWorking("Couldn't keep macOS awake. Try activating again.");
            advance(15); // the next tick asks again
            // The refusal cleared the pending request, so this tick may ask again: one request at
            // activation plus one here makes 2. That answer is held back too.
            EXPECT_EQ(sim.powerManagement().createCalls(), asked + 2);
            expectNotWorking("Dorvo's clocking in…");
            // Both branches must leave with a running session, because toggleRunning in the shared
            // cleanup would start a shift if there were none.
            ASSERT_TRUE(sim.powerManagement().answerPending(true));
            EXPECT_TRUE(controller->running());
        }
        sim.powerManagement().setHoldAnswers(false);
        clickInPanel();
        controller->toggleRunning();
        EXPECT_TRUE(sim.powerManagement().held().empty());
    }
}

// The shift ends while its hold is asked for: the hold granted afterwards is given back at once, and the late
// answer changes nothing the user sees.
TEST_F(PowerTest, AShiftEndingWhileItsHoldIsPendingGivesTheLateHoldBack) {
    // end is the action that makes the pending hold unnecessary. A null status leaves open both
    // the text and whether the shift still runs.
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* status;
    };
    // The shift is activated with an end 60 seconds ahead, so advancing 61 passes it. Switching to
    // Wiggle need not end the session; it removes the need for a hold.
    const Case cases[] = {
        {"stopped by hand",
         [this] {
             clickInPanel();
             controller->toggleRunning();
         },
         "Dorvo's on smoko."},
        {"its time is up", [this] { advance(61); }, "Shift finished. Dorvo's on smoko."},
        {"switched to Wiggle", [this] { useMode(Mode::Wiggle); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMode(Mode::QuietKeepAwake);
        sim.powerManagement().setHoldAnswers(true);
        const int givenBack = sim.powerManagement().lateGrantsGivenBack();
        activateFromPanel(addSeconds(now(), 60));
        ASSERT_EQ(controller->statusText(), "Dorvo's clocking in…");
        c.end();
        // Remembers the text before the late answer, so that the Wiggle case, which has no fixed
        // text, can be compared too.
        const std::string status = controller->statusText();
        if (c.status) {
            EXPECT_EQ(status, c.status);
            EXPECT_FALSE(controller->running());
        }
        // The request outlives the shift that made it. A grant kept at this point would hold the
        // machine awake with no shift to release it.
        ASSERT_TRUE(sim.powerManagement().answerPending(true));
        EXPECT_EQ(sim.powerManagement().lateGrantsGivenBack(), givenBack + 1);
        EXPECT_TRUE(sim.powerManagement().held().empty());
        EXPECT_EQ(controller->statusText(), status);
        EXPECT_EQ(controller->assertions().count(), 0);
        EXPECT_FALSE(controller->assertions().pending());
        sim.powerManagement().setHoldAnswers(false);
        useMode(Mode::QuietKeepAwake);
        // The Wiggle case can still have a session here. After the other two, toggleRunning would
        // start a new one.
        if (controller->hasSession()) {
            clickInPanel();
            controller->toggleRunning();
        }
    }
}

// The system dropped the held assertion (its service restarted). The controller must not go on saying it works
// while nothing holds: within one coalesced reconcile the assertion is taken again, or, if that is refused, the
// failure shows; a later reconcile that gets the assertion back works again.
TEST_F(PowerTest, ALostAssertionIsTakenAgainOrItsLossShows) {
    struct Case {
        const char* name;
        bool refuseAfterLoss;
        bool running;
        const char* status;
    };
    for (const Case& c : {Case{"taken again", false, true, "Dorvo's on the clock."},
                          Case{"refused again", true, false, "Couldn't keep macOS awake. Try activating again."}}) {
        SCOPED_TRACE(c.name);
        useMode(Mode::QuietKeepAwake);
        activateFromPanel();
        ASSERT_TRUE(controller->running());
        ASSERT_EQ(sim.powerManagement().held().size(), 1u);
        // The identifier tells a fresh assertion from the lost one, which a count of 1 cannot do.
        std::uint32_t first = sim.powerManagement().held().begin()->first;

        // Has to come before the loss, so that the reconcile the loss causes already meets the
        // refusal.
        sim.powerManagement().setRefuse(c.refuseAfterLoss);
        ASSERT_TRUE(sim.powerManagement().loseAssertion(first));
        EXPECT_EQ(controller->assertions().count(), 0);
        advance(0.15); // the coalesced reconcile
        EXPECT_EQ(controller->running(), c.running);
        EXPECT_EQ(controller->statusText(), c.status);
        EXPECT_TRUE(controller->hasSession());
        EXPECT_EQ(sim.powerManagement().held().size(), c.running ? 1u : 0u);
        EXPECT_EQ(controller->assertions().count(), c.running ? 1 : 0);
        if (c.running) {
            EXPECT_NE(sim.powerManagement().held().begin()->first, first);
        } else {
            EXPECT_FALSE(controller->animator().targetRunning());
            sim.powerManagement().setRefuse(false);
            advance(15); // the automation tick tries again
            EXPECT_TRUE(controller->running());
            EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
            EXPECT_EQ(sim.powerManagement().held().size(), 1u);
        }
        clickInPanel();
        controller->toggleRunning();
        EXPECT_TRUE(sim.powerManagement().held().empty());
    }
}

// Moving the pointer needs the permission, holding an assertion does not. In Both the missing
// permission stops the whole shift, so no assertion is taken for the half that could work.
TEST_F(PowerTest, WithoutPermissionOnlyQuietModeWorks) {
    sim.accessibility().setTrusted(false);
    useMode(Mode::Both);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    arm();
    // The hot key starts a session without the panel's permission prompt.
    sim.hotKeys().press(13, 0x1800);
    EXPECT_TRUE(controller->hasSession());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Accessibility permission required.");
    EXPECT_TRUE(sim.powerManagement().held().empty());

    useMode(Mode::QuietKeepAwake);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);
    EXPECT_EQ(timersWith(30, true), 0);
}

// The steps alternate in direction: with distance 3 the pointer goes from 500 to 503 and back to
// 500, so it does not drift.
TEST_F(PowerTest, TheMovementTimerMovesThePointerEveryInterval) {
    useMode(Mode::Wiggle);
    controller->setInterval(5);
    controller->setDistance(3);
    activateFromPanel();
    ASSERT_EQ(timersWith(5, true), 1);
    auto timers = sim.runLoop().timers();
    auto movement = std::find_if(timers.begin(), timers.end(), [](const auto& t) { return t.interval == 5; });
    // The tolerance is a tenth of the interval: 0.5 for 5 seconds here, 1.0 for 10 seconds in a
    // later test.
    EXPECT_DOUBLE_EQ(movement->tolerance, 0.5);
    EXPECT_EQ(movement->mode, RunLoopMode::Common);
    advance(5);
    ASSERT_EQ(sim.pointerEvents().posted().size(), 1u);
    EXPECT_EQ(sim.pointerEvents().posted()[0], (DisplayPoint{503, 400}));
    advance(5); // our own echo does not count as the user's input
    ASSERT_EQ(sim.pointerEvents().posted().size(), 2u);
    EXPECT_EQ(sim.pointerEvents().posted()[1], (DisplayPoint{500, 400}));
    EXPECT_TRUE(controller->mover().positive);
}

// Following the user's input costs a wake-up per key: it is asked for while the pointer-moving timer exists,
// and only then.
TEST_F(PowerTest, InputIsWatchedOnlyWhileThePointerMoves) {
    auto watches = [&] { return sim.pointerEvents().inputWatches(); };
    useMode(Mode::Wiggle);
    arm();
    EXPECT_EQ(watches(), 0) << "armed, no shift";
    activateFromPanel();
    EXPECT_EQ(watches(), 1) << "a shift in Wiggle";
    controller->setInterval(10);
    EXPECT_EQ(watches(), 1) << "the interval changed: one watch still";
    // The timer and its watch go at once, without waiting for a tick. The session stays for now,
    // which is why setting 5 afterwards brings the watch back without a new activation.
    controller->setInterval(0);
    EXPECT_EQ(watches(), 0) << "an interval out of range moves nothing";
    controller->setInterval(5);
    EXPECT_EQ(watches(), 1);
    useMode(Mode::QuietKeepAwake);
    EXPECT_EQ(watches(), 0) << "Quiet keep awake moves nothing";
    useMode(Mode::Both);
    EXPECT_EQ(watches(), 1);
    controller->stop();
    EXPECT_EQ(watches(), 0) << "the shift stopped";
    activateFromPanel();
    controller->pause();
    EXPECT_EQ(watches(), 0) << "paused";
}

TEST_F(PowerTest, ChangingTheIntervalWhileWorkingRestartsTheRhythm) {
    useMode(Mode::Wiggle);
    activateFromPanel();
    // Of the 30-second interval 20 seconds have passed. The new timer must still be due in a full
    // 10 seconds; counting the time already spent would make it overdue at once.
    advance(20);
    controller->setInterval(10);
    EXPECT_EQ(timersWith(30, true), 0);
    auto timers = sim.runLoop().timers();
    auto movement = std::find_if(timers.begin(), timers.end(), [](const auto& t) { return t.interval == 10; });
    ASSERT_NE(movement, timers.end());
    EXPECT_NEAR(movement->dueIn, 10, 1e-6);
    EXPECT_DOUBLE_EQ(movement->tolerance, 1.0);
}

TEST_F(PowerTest, AnIntervalTypedOutOfRangeWhileWorkingMovesNothingUntilReconcileRefusesIt) {
    useMode(Mode::Wiggle);
    activateFromPanel();
    // The movement timer goes at once, while the session remains until the next tick checks the
    // settings and clears it.
    controller->setInterval(0);
    EXPECT_EQ(timersWith(0, true), 0);
    // Stops just short of the tick at 15 seconds; the 0.2 added below makes 15.1 and passes it.
    advance(14.9);
    EXPECT_TRUE(sim.pointerEvents().posted().empty());
    advance(0.2); // the automation tick reconciles
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), "Check settings — a value is outside the allowed range.");
    controller->setInterval(5);
    clickInPanel();
    controller->toggleRunning();
    EXPECT_EQ(timersWith(5, true), 1);
}

// The first step comes at 5 seconds, before the automation tick at 15, so the step itself finds
// the permission gone. It has to check before it posts, since no event may appear.
TEST_F(PowerTest, LosingThePermissionStopsTheMovementAtTheNextStep) {
    useMode(Mode::Wiggle);
    controller->setInterval(5);
    activateFromPanel();
    sim.accessibility().setTrusted(false);
    advance(5);
    EXPECT_TRUE(sim.pointerEvents().posted().empty());
    EXPECT_FALSE(controller->running());
    EXPECT_EQ(controller->statusText(), "Accessibility permission required.");
    EXPECT_EQ(timersWith(5, true), 0);
}

// Here too the step at 5 seconds notices the change before the tick can, and locks the controller
// instead of moving the pointer.
TEST_F(PowerTest, AMovementStepOutsideAnInteractiveSessionPauses) {
    useMode(Mode::Wiggle);
    controller->setInterval(5);
    activateFromPanel();
    sim.consoleSession().setInteractive(false);
    advance(5);
    EXPECT_TRUE(controller->locked());
    EXPECT_EQ(controller->statusText(), "Open Dorvo and activate after unlocking or waking.");
}

} // namespace
} // namespace dorvo::testing
