// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WlrForegroundApp.h"

#include "WaylandRig.h"
#include "platform/linux/wayland/PlasmaForegroundApp.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "support/qt/PrivateBus.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace dorvo {
namespace {

using testing::waitUntil;

// On sway (wlroots' toplevel list) and KWin (its window list, which KWin offers this program because the rig's
// desktop entry grants it) the app in front follows focus: a window that opens in front is the frontmost app (by
// its app_id), and once it closes no app is in front.
TEST(ForegroundAppTest, TheAppInFrontFollowsTheWindows) {
    struct Case {
        const char* compositor;
        std::string mechanism;
        std::function<std::unique_ptr<ForegroundApp>(WaylandConnection&)> make;
    };
    const Case cases[] = {
        {"sway", "zwlr_foreign_toplevel_manager_v1",
         [](WaylandConnection& connection) { return std::make_unique<WlrForegroundApp>(connection); }},
        {"kwin", "org_kde_plasma_window_management",
         [](WaylandConnection& connection) { return std::make_unique<PlasmaForegroundApp>(connection); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compositor);
        testing::Compositor compositor{c.compositor, "", ""};
        QByteArray display = compositor.display().toUtf8();
        WaylandConnection connection(display.constData());
        std::unique_ptr<ForegroundApp> front = c.make(connection);
        ASSERT_TRUE(front->status().available) << front->status().whyNot;
        EXPECT_EQ(front->status().mechanism, c.mechanism);
        int changes = 0;
        front->onChange([&changes] { ++changes; });

        {
            testing::PointerLogWindow window(compositor.display());
            ASSERT_TRUE(window.waitReady());
            EXPECT_TRUE(waitUntil([&] {
                return front->frontmostAppId() == std::optional<std::string>("pointer-log-window");
            })) << front->frontmostAppId().value_or("(none)");
        }
        EXPECT_TRUE(waitUntil([&] { return !front->frontmostAppId(); })) << front->frontmostAppId().value_or("(none)");
        EXPECT_GE(changes, 2);
    }
}

// Where the compositor does not offer wlroots' toplevel list, the answer is "unknown" with a reason: KWin (which
// has its own window list instead) and GNOME, which tells no app without a Shell extension.
TEST(WlrForegroundAppTest, CompositorsWithoutTheProtocolSayWhy) {
    struct Case {
        testing::Compositor compositor;
        bool gnome;
        std::string reasonMentions;
    };
    for (const Case& c : {Case{{"kwin", "", ""}, false, "does not say which window is in front"},
                          Case{{"mutter", "", ""}, true, "Shell extension"},
                          Case{{"weston", "", ""}, false, "does not say which window is in front"}}) {
        QByteArray display = c.compositor.display().toUtf8();
        WaylandConnection connection(display.constData());
        ASSERT_TRUE(connection.isOpen()) << c.compositor.name;
        WlrForegroundApp front(connection, c.gnome);
        EXPECT_FALSE(front.status().available) << c.compositor.name;
        EXPECT_NE(front.status().whyNot.find(c.reasonMentions), std::string::npos)
            << c.compositor.name << ": " << front.status().whyNot;
        EXPECT_FALSE(front.frontmostAppId()) << c.compositor.name;
    }
}

// KWin's window list is KWin's alone: elsewhere it is not there, and the reason says so.
TEST(PlasmaForegroundAppTest, ElsewhereItSaysWhy) {
    for (const char* name : {"sway", "mutter", "weston"}) {
        testing::Compositor compositor{name, "", ""};
        QByteArray display = compositor.display().toUtf8();
        WaylandConnection connection(display.constData());
        ASSERT_TRUE(connection.isOpen()) << name;
        PlasmaForegroundApp front(connection);
        EXPECT_FALSE(front.status().available) << name;
        EXPECT_EQ(front.status().whyNot, "The compositor is not KWin.") << name;
        EXPECT_FALSE(front.frontmostAppId()) << name;
    }
}

} // namespace
} // namespace dorvo
