// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualKeyboard.h"
#include "WaylandRig.h"
#include "platform/Accessibility.h"
#include "platform/PointerEvents.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"
#include "platform/linux/wayland/WaylandTime.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::PointerLogWindow;
using testing::waitUntil;

class WaylandPointerTest : public ::testing::TestWithParam<Compositor> {
protected:
    std::unique_ptr<WaylandBackends> makeBackends(const QString& connectionName) {
        QByteArray display = GetParam().display().toUtf8();
        return std::make_unique<WaylandBackends>(GetParam().bus(connectionName), display.constData());
    }

    // Moves the pointer by `delta` through `pointer`; false when no move could be made.
    static bool post(PointerEvents& pointer, DisplayPoint delta) {
        std::optional<PointerMove> move = pointer.makeMouseMovedBy(delta);
        if (move) {
            pointer.post(*move);
        }
        return move.has_value();
    }

    // Moves the pointer by `delta` through `pointer` and returns where the log window saw it land.
    static std::optional<DisplayPoint> nudge(PointerEvents& pointer, PointerLogWindow& window, DisplayPoint delta) {
        std::size_t seen = window.positions().size();
        if (!post(pointer, delta) || !window.waitForPositionsBeyond(seen)) {
            return std::nullopt;
        }
        return window.positions().back();
    }

    // Brings the pointer into the log window (a pointer-less seat gains its pointer with our device, and the
    // compositor may start the pointer anywhere), then moves it once inside; where the window saw it last.
    static std::optional<DisplayPoint> pointerInWindow(PointerEvents& pointer, PointerLogWindow& window) {
        // Into the top-left corner (the compositor stops it there), then well inside, away from every edge:
        // earlier tests left the pointer anywhere.
        post(pointer, {-4000, -4000});
        post(pointer, {200, 150});
        for (int attempt = 0; attempt < 10 && !window.entered(); ++attempt) {
            post(pointer, {attempt % 2 == 0 ? 8.0 : -8.0, 6});
            waitUntil([&] { return window.entered(); }, std::chrono::milliseconds(500));
        }
        // The motion that brought it in may still be on its way (KWin sends the enter first): a step of (1, 1)
        // seen as such tells that every earlier motion has arrived.
        auto stepSeen = [&window] {
            const std::vector<DisplayPoint>& seen = window.positions();
            std::size_t n = seen.size();
            return n >= 2 && seen[n - 1] == DisplayPoint{seen[n - 2].x + 1, seen[n - 2].y + 1};
        };
        for (int attempt = 0; attempt < 5 && window.entered() && !stepSeen(); ++attempt) {
            post(pointer, {1, 1});
            waitUntil(stepSeen, std::chrono::seconds(2));
        }
        if (!stepSeen()) {
            return std::nullopt;
        }
        return window.positions().back();
    }
};

// The mechanism each compositor offers is found live, and a nudge lands with the exact delta asked: the
// compositor moves the pointer, not only an XWayland one, and applies no acceleration to our device.
TEST_P(WaylandPointerTest, NudgeLandsWithTheExactDelta) {
    auto backends = makeBackends("nudge");
    ASSERT_TRUE(backends->pointerStatus().available) << backends->pointerStatus().whyNot;
    EXPECT_EQ(backends->pointerStatus().mechanism, GetParam().pointerMechanism);
    EXPECT_TRUE(backends->accessibility().isProcessTrusted());

    PointerLogWindow window(GetParam().display());
    ASSERT_TRUE(window.waitReady()) << window.transcript().toStdString();
    std::optional<DisplayPoint> start = pointerInWindow(backends->pointerEvents(), window);
    ASSERT_TRUE(start) << "the pointer never reached the window:\n" << window.transcript().toStdString();

    DisplayPoint at = *start;
    for (DisplayPoint delta : {DisplayPoint{3, 0}, DisplayPoint{-3, 0}, DisplayPoint{0, 7}, DisplayPoint{0, -7},
                               DisplayPoint{-5, 4}, DisplayPoint{20, -20}}) {
        std::optional<DisplayPoint> landed = nudge(backends->pointerEvents(), window, delta);
        ASSERT_TRUE(landed) << "no motion for " << delta.x << "," << delta.y << "\n"
                            << window.transcript().toStdString();
        EXPECT_EQ(*landed, (DisplayPoint{at.x + delta.x, at.y + delta.y})) << delta.x << "," << delta.y;
        at = *landed;
    }
    EXPECT_TRUE(backends->accessibility().isProcessTrusted()) << backends->pointerStatus().whyNot;
}

// The idle counter serves every kind of input, and our own nudge is not taken for the user's: after it the
// user's idle time keeps growing from where it was. A move from another device (another connection, another
// virtual device) is the user's, and so is a key pressed on a keyboard of the user's.
TEST_P(WaylandPointerTest, OwnNudgeIsNotTheUsersButAnotherDevicesMoveIs) {
    auto backends = makeBackends("own");
    ASSERT_TRUE(backends->pointerStatus().available) << backends->pointerStatus().whyNot;
    ASSERT_TRUE(backends->idleStatus().available) << backends->idleStatus().whyNot;
    EXPECT_EQ(backends->idleStatus().mechanism, GetParam().idleMechanism);
    PointerEvents& pointer = backends->pointerEvents();

    // Quiet first: no input for a while (the idle notifications need their one-second watch to pass).
    ASSERT_TRUE(waitUntil([&] { return pointer.secondsSinceLastEvent(InputEventType::KeyDown) > 2; },
                          std::chrono::seconds(20)));
    double before = pointer.secondsSinceLastEvent(InputEventType::MouseMoved);
    double movedAt = monotonicSeconds();
    std::optional<PointerMove> move = pointer.makeMouseMovedBy({3, 0});
    ASSERT_TRUE(move);
    pointer.post(*move);
    // Past the watch and the tolerance, the counter has seen our move; the user's time has only grown.
    ASSERT_TRUE(waitUntil([&] { return monotonicSeconds() - movedAt > 2.0; }, std::chrono::seconds(5)));
    for (InputEventType type : {InputEventType::KeyDown, InputEventType::MouseMoved, InputEventType::ScrollWheel}) {
        EXPECT_GE(pointer.secondsSinceLastEvent(type), before + 2.0 - WaylandPointerEvents::kOwnMoveTolerance)
            << static_cast<int>(type);
    }
    EXPECT_TRUE(backends->accessibility().isProcessTrusted()) << backends->pointerStatus().whyNot;

    // The user moves the mouse on another device.
    auto user = makeBackends("user");
    ASSERT_TRUE(user->pointerStatus().available) << user->pointerStatus().whyNot;
    std::optional<PointerMove> userMove = user->pointerEvents().makeMouseMovedBy({10, 10});
    ASSERT_TRUE(userMove);
    user->pointerEvents().post(*userMove);
    EXPECT_TRUE(waitUntil([&] { return pointer.secondsSinceLastEvent(InputEventType::KeyDown) < 1.5; },
                          std::chrono::seconds(5)))
        << pointer.secondsSinceLastEvent(InputEventType::KeyDown);

    // Quiet again, the user presses a key on a keyboard of their own: that counts too, for every kind of input.
    // (Mutter takes keys from other programs only through a remote desktop session; there the move above is
    // the user's input from another device.)
    if (GetParam().name == "mutter") {
        return;
    }
    testing::VirtualKeyboard keyboard(GetParam().display());
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    ASSERT_TRUE(waitUntil([&] { return pointer.secondsSinceLastEvent(InputEventType::KeyDown) > 2; },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(keyboard.press({testing::keys::kSpace}));
    EXPECT_TRUE(waitUntil(
        [&] {
            return pointer.secondsSinceLastEvent(InputEventType::KeyDown) < 1.5 &&
                   pointer.secondsSinceLastEvent(InputEventType::MouseMoved) < 1.5;
        },
        std::chrono::seconds(5)))
        << pointer.secondsSinceLastEvent(InputEventType::KeyDown);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandPointerTest,
                         ::testing::Values(Compositor{"sway", "zwlr_virtual_pointer_manager_v1", "org_kde_kwin_idle"},
                                           Compositor{"kwin", "org_kde_kwin_fake_input", "org_kde_kwin_idle"},
                                           Compositor{"mutter", "org.gnome.Mutter.RemoteDesktop",
                                                      "org.gnome.Mutter.IdleMonitor"}),
                         [](const ::testing::TestParamInfo<Compositor>& info) { return info.param.name; });

// On a compositor that offers none of the mechanisms (weston), every feature says so with a reason, nothing
// claims to move the pointer, and nothing crashes.
TEST(WaylandWestonTest, EveryFeatureIsUnavailableWithAReason) {
    Compositor weston{"weston", "", ""};
    QByteArray display = weston.display().toUtf8();
    WaylandBackends backends(QDBusConnection::sessionBus(), display.constData());
    EXPECT_FALSE(backends.pointerStatus().available);
    EXPECT_FALSE(backends.pointerStatus().whyNot.empty());
    EXPECT_FALSE(backends.idleStatus().available);
    EXPECT_FALSE(backends.idleStatus().whyNot.empty());
    for (const MechanismStatus& mechanism : backends.pointerMechanisms()) {
        EXPECT_FALSE(mechanism.available) << mechanism.mechanism;
        EXPECT_FALSE(mechanism.whyNot.empty()) << mechanism.mechanism;
    }
    EXPECT_FALSE(backends.accessibility().isProcessTrusted());
    backends.accessibility().promptForTrust();
    EXPECT_FALSE(backends.accessibility().isProcessTrusted());
    EXPECT_FALSE(backends.pointerEvents().location());
    EXPECT_FALSE(backends.pointerEvents().makeMouseMovedBy({10, 10}));
    EXPECT_EQ(backends.pointerEvents().pressedMouseButtons(), 0u);
    // Without an idle counter the user's input is unknown: never "idle since boot".
    EXPECT_FALSE(backends.pointerEvents().inputKnown());
    EXPECT_EQ(backends.pointerEvents().secondsSinceLastEvent(InputEventType::KeyDown), 0.0);
}

// Without a compositor to reach, the reason says so.
TEST(WaylandWestonTest, NoCompositorIsReportedAsSuch) {
    WaylandBackends backends(QDBusConnection::sessionBus(), "/nonexistent/wayland-socket");
    EXPECT_FALSE(backends.pointerStatus().available);
    EXPECT_NE(backends.pointerStatus().whyNot.find("could not reach"), std::string::npos)
        << backends.pointerStatus().whyNot;
    EXPECT_FALSE(backends.accessibility().isProcessTrusted());
}

} // namespace
} // namespace dorvo
