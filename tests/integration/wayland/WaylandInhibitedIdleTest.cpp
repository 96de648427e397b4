// SPDX-License-Identifier: GPL-3.0-or-later
// Another app's idle inhibitor (a video player, a browser call) on sway and KWin, whose idle notifications
// fall silent while it is held: a user who types must never get a nudge, a quiet user gets one or the input
// counts as unknown (the status then says why), and nudging comes back by itself once the inhibitor goes.
// The log window holds the inhibitor (on its own, visible surface); the user types on a keyboard of the test's
// own. Prints the figure "nudges while the user types every 2.5 s"; bench/wayland-inhibited-typing.sh runs
// this test for a minute (DORVO_INHIBITED_TYPING_SECONDS).
#include "VirtualKeyboard.h"
#include "WaylandRig.h"
#include "platform/Accessibility.h"
#include "platform/PointerEvents.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/linux/wayland/WaylandIdleNotifier.h"
#include "platform/linux/wayland/WaylandTime.h"
#include "support/qt/PrivateBus.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::PointerLogWindow;
using testing::waitUntil;

// The user's pause between keys.
constexpr double kTypingPeriod = 2.5;

double typingSeconds() {
    const char* asked = std::getenv("DORVO_INHIBITED_TYPING_SECONDS");
    double seconds = asked != nullptr ? std::atof(asked) : 0;
    return seconds > 0 ? seconds : 10;
}

// The movement step as the engine takes it, on the session's pointer: no move while the input is unknown or
// the user was active within `idleSeconds` (the give-way setting); otherwise a nudge of 3 points out and back.
class Stepper {
public:
    explicit Stepper(PointerEvents& pointer) : pointer_(pointer) {}

    double idleSeconds = 10;

    void step() {
        if (!pointer_.inputKnown()) {
            ++unknownSteps;
            return;
        }
        if (pointer_.secondsSinceLastEvent(InputEventType::KeyDown) < idleSeconds) {
            return;
        }
        // A Wayland client is not told where the pointer is: nudges go by offsets, back and forth.
        std::optional<PointerMove> move = pointer_.makeMouseMovedBy({positive_ ? 3.0 : -3.0, 0});
        if (move) {
            pointer_.post(*move);
            positive_ = !positive_;
            ++moves;
        }
    }

    // Steps every quarter second for `seconds`, calling `between` at each.
    template <typename Between> void run(double seconds, Between between) {
        double until = monotonicSeconds() + seconds;
        while (monotonicSeconds() < until) {
            step();
            between();
            pause();
        }
    }
    // Steps every quarter second until `condition` holds or `seconds` pass; whether it held.
    template <typename Condition> bool until(Condition condition, double seconds) {
        double end = monotonicSeconds() + seconds;
        while (!condition() && monotonicSeconds() < end) {
            step();
            pause();
        }
        return condition();
    }

    int moves = 0;
    int unknownSteps = 0;

private:
    static void pause() {
        waitUntil([] { return false; }, std::chrono::milliseconds(250));
    }

    PointerEvents& pointer_;
    bool positive_ = true;
};

class WaylandInhibitedIdleTest : public ::testing::TestWithParam<Compositor> {};

TEST_P(WaylandInhibitedIdleTest, NoNudgeUnderATypingUserAndNudgesComeBackAfter) {
    const Compositor& compositor = GetParam();
    QByteArray display = compositor.display().toUtf8();
    WaylandBackends backends(compositor.bus("inhibited"), display.constData());
    ASSERT_TRUE(backends.pointerStatus().available) << backends.pointerStatus().whyNot;
    ASSERT_TRUE(backends.idleStatus().available) << backends.idleStatus().whyNot;
    PointerEvents& pointer = backends.pointerEvents();
    auto watch = pointer.watchInput();

    PointerLogWindow window(compositor.display());
    ASSERT_TRUE(window.waitReady()) << window.transcript().toStdString();
    // Our moves reach the fullscreen window: the pointer enters it and a motion shows.
    Stepper stepper(pointer);
    stepper.idleSeconds = 0;
    ASSERT_TRUE(stepper.until([&] { return window.positions().size() > 1; }, 30)) << window.transcript().toStdString();
    stepper.idleSeconds = 10;

    // The user types, a key every 2.5 s; the inhibitor comes between two keys, once the counter idled (the
    // video starts while the user types).
    testing::VirtualKeyboard keyboard(compositor.display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    double nextKey = monotonicSeconds();
    double lastKey = 0;
    auto type = [&] {
        if (monotonicSeconds() >= nextKey) {
            EXPECT_TRUE(keyboard.press({testing::keys::kSpace}));
            lastKey = monotonicSeconds();
            nextKey += kTypingPeriod;
        }
    };
    stepper.run(2 * kTypingPeriod, type);
    ASSERT_TRUE(stepper.until(
        [&] {
            type();
            return monotonicSeconds() - lastKey > 1.5;
        },
        kTypingPeriod));
    ASSERT_TRUE(pointer.inputKnown());
    ASSERT_TRUE(window.inhibitIdle()) << window.transcript().toStdString();
    const std::size_t seenBefore = window.positions().size();
    const int movesBefore = stepper.moves;
    const double typing = typingSeconds();
    stepper.run(typing, type);
    const std::size_t landed = window.positions().size() - seenBefore;
    std::printf("[ figure ] %s: nudges under another app's idle inhibitor while the user types every %.1f s: %zu in "
                "%.0f s (moves posted: %d; steps with the input unknown: %d)\n",
                compositor.name.c_str(), kTypingPeriod, landed, typing, stepper.moves - movesBefore,
                stepper.unknownSteps);
    EXPECT_EQ(landed, 0u) << window.transcript().toStdString();
    EXPECT_EQ(stepper.moves, movesBefore);

    // The user stops: either the counter still shows input (and a nudge lands), or the input is unknown, which
    // the status tells.
    const int unknownBefore = stepper.unknownSteps;
    EXPECT_TRUE(
        stepper.until([&] { return window.positions().size() > seenBefore || stepper.unknownSteps > unknownBefore; },
                      WaylandIdleNotifier::kLongestActivity + 3))
        << "neither a nudge nor a reason to wait";

    // The inhibitor goes: nudges come back by themselves (for a user who gives way after 2 s, so as not to wait
    // long here).
    ASSERT_TRUE(window.releaseIdle()) << window.transcript().toStdString();
    stepper.idleSeconds = 2;
    const std::size_t seenAtRelease = window.positions().size();
    EXPECT_TRUE(stepper.until([&] { return window.positions().size() > seenAtRelease; }, 15))
        << window.transcript().toStdString();
    EXPECT_TRUE(pointer.inputKnown());
    EXPECT_TRUE(backends.accessibility().isProcessTrusted()) << backends.pointerStatus().whyNot;
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandInhibitedIdleTest,
                         ::testing::Values(Compositor{"sway", "", ""}, Compositor{"kwin", "", ""}),
                         [](const ::testing::TestParamInfo<Compositor>& info) { return info.param.name; });

} // namespace
} // namespace dorvo
