// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer's permission changes on its own while Dorvo runs: a desktop's consent dialog opens and is
// answered, the desktop ends its grant, a move turns out ignored. The status is a promise, so the engine follows
// such a change within one coalesced reconcile, not at the next 15-second automation tick. And a desktop that
// asks for consent is asked once more only when the user starts a pointer-moving shift by hand.
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace dorvo::testing {
namespace {

constexpr double kCoalesced = 0.15;

class PermissionChangeTest : public EngineFixture {
protected:
    void SetUp() override {
        sim.defaults().setBool("startupTipDismissed", true);
        launch();
        controller->setInterval(5);
    }
    SimAccessibility& permission() { return sim.accessibility(); }
    const std::string& stillPointer() { return sim.texts().pointerUnavailableStatus; }
};

// What the desktop answers: granted, not granted (something could move the pointer once allowed), or held
// back (the mechanism is there, but the user's answer keeps it still: its dialog is open, or was declined).
enum class Answer { Granted, NotGranted, HeldBack };

void answer(SimAccessibility& permission, Answer answer) {
    permission.setTrusted(answer == Answer::Granted);
    permission.setPointerMechanism(answer != Answer::HeldBack);
}

// Guards against a status that says "on the clock" and a pointer claimed moving for up to 15 s after the
// desktop took the pointer back, and against moves that resume only at the next automation tick once granted.
TEST_F(PermissionChangeTest, AChangeDuringAShiftReachesTheStatusAndTheMovementAtOnce) {
    struct Case {
        const char* name;
        Mode mode;
        Answer before;
        Answer after;
        bool running;
        bool moving;
        bool held;
        // Empty: the platform's sentence for a shift that works without moving the pointer.
        std::string status;
    };
    const std::string clock = "Dorvo's on the clock.";
    const std::string permissionRequired = "Accessibility permission required.";
    const Case cases[] = {
        {.name = "the dialog opens",
         .mode = Mode::Wiggle,
         .before = Answer::Granted,
         .after = Answer::HeldBack,
         .running = true,
         .moving = false,
         .held = true,
         .status = ""},
        {.name = "the dialog is granted",
         .mode = Mode::Wiggle,
         .before = Answer::HeldBack,
         .after = Answer::Granted,
         .running = true,
         .moving = true,
         .held = false,
         .status = clock},
        {.name = "a move is found ignored",
         .mode = Mode::Both,
         .before = Answer::Granted,
         .after = Answer::NotGranted,
         .running = false,
         .moving = false,
         .held = false,
         .status = permissionRequired},
        {.name = "granted again",
         .mode = Mode::Both,
         .before = Answer::NotGranted,
         .after = Answer::Granted,
         .running = true,
         .moving = true,
         .held = true,
         .status = clock},
        {.name = "quiet mode does not care",
         .mode = Mode::QuietKeepAwake,
         .before = Answer::Granted,
         .after = Answer::NotGranted,
         .running = true,
         .moving = false,
         .held = true,
         .status = clock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(permission(), c.before);
        useMode(c.mode);
        activateFromPanel();
        advance(1);
        ASSERT_TRUE(controller->hasSession());

        answer(permission(), c.after);
        // The permission line follows at once; the decision within one coalesced reconcile.
        EXPECT_EQ(controller->trusted(), c.after == Answer::Granted);
        EXPECT_EQ(controller->pointerMechanism(), c.after != Answer::HeldBack);
        advance(kCoalesced);
        EXPECT_EQ(controller->running(), c.running);
        EXPECT_EQ(controller->statusText(), c.status.empty() ? stillPointer() : c.status);
        EXPECT_EQ(timersWith(5, true), c.moving ? 1 : 0);
        EXPECT_EQ(sim.powerManagement().held().size(), c.held ? 1u : 0u);
        // A granted pointer moves at the movement timer's next tick, long before an automation tick.
        const std::size_t posted = sim.pointerEvents().posted().size();
        advance(5);
        EXPECT_EQ(sim.pointerEvents().posted().size() > posted, c.moving);

        controller->stop("Dorvo's on smoko.");
        answer(permission(), Answer::Granted);
        advance(kCoalesced);
    }
}

// Guards against one reconcile per change when the desktop changes its answer several times in one turn (a
// dialog that opens and is answered at once), and against a change that reconciles before the others are in.
TEST_F(PermissionChangeTest, SeveralChangesInOneTurnCauseOneReconcile) {
    useMode(Mode::Wiggle);
    activateFromPanel();
    advance(1);
    ASSERT_EQ(controller->statusText(), "Dorvo's on the clock.");
    clearNotifications();
    permission().setPointerMechanism(false);
    permission().setTrusted(false);
    permission().setPointerMechanism(true);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 0);
    advance(kCoalesced);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 1);
    EXPECT_EQ(controller->statusText(), "Accessibility permission required.");
    EXPECT_FALSE(controller->running());

    // A setting that answers the same again is no change, and nothing decides again.
    clearNotifications();
    permission().setTrusted(false);
    advance(kCoalesced);
    EXPECT_EQ(notified(ObservableProperty::StatusText), 0);

    // The controller follows the permission until it terminates, and not after.
    EXPECT_EQ(permission().observerCount(), 1u);
    controller->applicationWillTerminate();
    EXPECT_EQ(permission().observerCount(), 0u);
}

// Guards against a refusal met with another consent dialog on its own: only a pointer-moving shift the user
// starts (the panel's button, a finish time, the hot key) asks once more; automatic starts, the automation
// ticks and quiet shifts never do.
TEST_F(PermissionChangeTest, OnlyAPointerShiftStartedByHandAsksAgain) {
    struct Case {
        const char* name;
        Mode mode;
        std::function<void()> start;
        int asks;
    };
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionSpace; });
    const Case cases[] = {
        {"the panel's button", Mode::Wiggle,
         [this] {
             clickInPanel();
             controller->toggleRunning();
         },
         1},
        {"a finish time", Mode::Both, [this] { activateFromPanel(addSeconds(now(), 600)); }, 1},
        {"the hot key", Mode::Wiggle, [this] { EXPECT_TRUE(sim.hotKeys().press(49, 0x1800)); }, 1},
        {"an app rule", Mode::Wiggle,
         [this] {
             setPreferences([](Preferences& p) { p.rules.emplace_back("Editor", "com.example.Editor"); });
             sim.workspace().launchApp("com.example.Editor");
         },
         0},
        {"a quiet shift by hand", Mode::QuietKeepAwake,
         [this] {
             clickInPanel();
             controller->toggleRunning();
         },
         0},
    };
    arm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMode(c.mode);
        // The user declined the desktop's dialog earlier: the mechanism is held back.
        permission().setPointerMechanism(false);
        advance(kCoalesced);
        const int before = permission().handStartCount();
        c.start();
        advance(16); // the coalesced request and an automation tick
        EXPECT_TRUE(controller->hasSession());
        EXPECT_EQ(permission().handStartCount() - before, c.asks);

        clickInPanel();
        controller->toggleRunning();
        ASSERT_FALSE(controller->hasSession());
        sim.workspace().quitApp("com.example.Editor");
        setPreferences([](Preferences& p) { p.rules.clear(); });
        advance(kCoalesced);
    }
}

} // namespace
} // namespace dorvo::testing
