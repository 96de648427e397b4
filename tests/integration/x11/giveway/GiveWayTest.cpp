// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Movement.h"
#include "platform/linux/posix/PosixClock.h"
#include "platform/linux/qt/QtRunLoop.h"
#include "platform/linux/qt/QtScreens.h"
#include "platform/linux/x11/RandrMonitors.h"
#include "platform/linux/x11/X11PointerEvents.h"
#include "platform/linux/x11/XTestAccessibility.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

// Xlib's macros (None, Bool, ...) would break the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace dorvo {
namespace {

using namespace std::chrono_literals;

// The user at the keyboard and mouse: input through XTEST on a connection of its own, the way a remote
// desktop or xdotool delivers it (and the way every input reaches Xvfb).
class User {
public:
    User() : display_(XOpenDisplay(nullptr)) {}
    ~User() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Moves the pointer by (dx, dy), as a mouse does.
    void move(int dx, int dy) {
        XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
        XSync(display_, False);
    }
    // Moves the pointer to (x, y) on the screen, as a tablet or a remote desktop does.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    // Puts the pointer at (x, y) without a device event, as xdotool's absolute move does.
    void warpTo(int x, int y) {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }
    void pressKey() {
        KeyCode key = XKeysymToKeycode(display_, XK_a);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        XSync(display_, False);
    }
    // Button 1 clicks; buttons 4 to 7 scroll.
    void click(unsigned button) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// The engine's movement step on the real X pointer, screens and run loop; the rest of the world (console
// session and so on) is the simulated one, which lets the step run.
class GiveWayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server";
        ASSERT_TRUE(user.connected());
        ASSERT_TRUE(accessibility.isProcessTrusted()) << "the server offers no XTEST";
        preferences.mode = Mode::Wiggle;
        preferences.pattern = Pattern::Horizontal;
        user.moveTo(600, 500);
    }

    // Runs the movement step every `interval` seconds, with the engine's tolerance, while an input watch lives
    // (as the controller does while a pointer-moving shift works). `afterStep` runs after each step.
    void startShift(double interval, std::function<void(WiggleOutcome)> afterStep = {}) {
        watch = pointer.watchInput();
        timer = runLoop.scheduleTimer(interval, true, std::min(interval * 0.1, 1.0), RunLoopMode::Common,
                                      [this, afterStep = std::move(afterStep)] {
                                          WiggleOutcome outcome = mover.wiggle(true, false, preferences, 6);
                                          outcomes.push_back(outcome);
                                          if (afterStep) {
                                              afterStep(outcome);
                                          }
                                      });
    }
    int count(WiggleOutcome outcome) const {
        return static_cast<int>(std::count(outcomes.begin(), outcomes.end(), outcome));
    }

    SimPlatform sim;
    PosixClock clock;
    QtRunLoop runLoop;
    X11PointerEvents pointer;
    XTestAccessibility accessibility;
    QtScreens screens{std::make_unique<RandrMonitors>()};
    Platform platform = testing::withParts(sim.platform(), {.clock = &clock,
                                                            .runLoop = &runLoop,
                                                            .screens = &screens,
                                                            .pointerEvents = &pointer,
                                                            .accessibility = &accessibility});
    PointerMover mover{platform};
    Preferences preferences;
    User user;
    std::unique_ptr<Subscription> watch;
    std::shared_ptr<Timer> timer;
    std::vector<WiggleOutcome> outcomes;
};

// One kind of the user's input, given again and again; `input(user, n)` gives the n-th.
struct InputKind {
    const char* name;
    std::function<void(User&, int)> input;
};

class GiveWayToInputTest : public GiveWayTest, public ::testing::WithParamInterface<InputKind> {};

// "Gives way to your mouse and keyboard": with a step every 5 s and give-way 10 s, a user who works (one input
// every 2.5 s for 30 s) is never interrupted, whatever kind of input he gives.
TEST_P(GiveWayToInputTest, AWorkingUserIsNeverInterrupted) {
    const InputKind& kind = GetParam();
    preferences.idleSeconds = 10;
    int inputs = 0;
    kind.input(user, inputs++);
    QTimer working;
    QObject::connect(&working, &QTimer::timeout, [&] { kind.input(user, inputs++); });
    working.start(2500);
    startShift(5);
    testing::spinEventLoop(30s);
    working.stop();
    EXPECT_GE(outcomes.size(), 5u);
    EXPECT_EQ(count(WiggleOutcome::Moved), 0);
    EXPECT_GE(inputs, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GiveWayToInputTest,
    ::testing::Values(InputKind{"PointerMotion", [](User& user, int n) { user.move(n % 2 == 0 ? 4 : -4, 0); }},
                      // As a tablet or a remote desktop (x11vnc) sends it.
                      InputKind{"PointerMotionToAPlace",
                                [](User& user, int n) { user.moveTo(n % 2 == 0 ? 640 : 600, 500); }},
                      // xdotool's absolute move: no device event at all.
                      InputKind{"PointerWarp", [](User& user, int n) { user.warpTo(n % 2 == 0 ? 640 : 600, 500); }},
                      InputKind{"Key", [](User& user, int) { user.pressKey(); }},
                      InputKind{"Button", [](User& user, int) { user.click(1); }},
                      InputKind{"Scroll", [](User& user, int) { user.click(5); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Dorvo's own move reaches the idle times as a mouse-moved event. Even when he reads it late (a busy machine:
// here the main thread is held for half a second after each move), it is told apart by its server timestamp
// and by where the pointer stands, so with no user every step moves.
TEST_F(GiveWayTest, OwnMovesAreNotTakenForTheUsers) {
    preferences.idleSeconds = 2;
    startShift(1, [](WiggleOutcome outcome) {
        if (outcome == WiggleOutcome::Moved) {
            std::this_thread::sleep_for(500ms);
        }
    });
    // The first steps may still give way to input from before (the previous test's user).
    ASSERT_TRUE(testing::waitUntil([&] { return count(WiggleOutcome::Moved) >= 1; }, 15s));
    std::size_t first = outcomes.size();
    ASSERT_TRUE(testing::waitUntil([&] { return outcomes.size() >= first + 5; }, 30s));
    std::vector<WiggleOutcome> later(outcomes.begin() + static_cast<std::ptrdiff_t>(first), outcomes.end());
    EXPECT_EQ(std::count(later.begin(), later.end(), WiggleOutcome::Moved), static_cast<long>(later.size()));
}

// The user's motion in the moment of Dorvo's move (within the echo window) is the user's when it took the
// pointer elsewhere: the next step gives way.
TEST_F(GiveWayTest, TheUsersMotionDuringAnOwnMoveIsTheUsers) {
    preferences.idleSeconds = 3;
    std::vector<std::size_t> followed; // the steps whose move the user's motion followed at once
    startShift(1, [&](WiggleOutcome outcome) {
        if (outcome == WiggleOutcome::Moved && followed.size() < 3) {
            user.move(0, 5);
            followed.push_back(outcomes.size() - 1);
        }
    });
    ASSERT_TRUE(testing::waitUntil([&] { return followed.size() == 3 && outcomes.size() > followed.back() + 1; }, 60s));
    for (std::size_t step : followed) {
        EXPECT_EQ(outcomes[step + 1], WiggleOutcome::Skipped) << "the step after step " << step;
    }
}

} // namespace
} // namespace dorvo
