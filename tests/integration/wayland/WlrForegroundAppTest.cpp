#include "platform/linux/wayland/WlrForegroundApp.h"

#include "WaylandRig.h"
#include "platform/linux/wayland/PlasmaForegroundApp.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "support/qt/PrivateBus.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::waitUntil;

// On sway the app in front follows focus: a window that opens in front is the frontmost app (by its app_id),
// and once it closes no app is in front.
TEST(WlrForegroundAppTest, TheAppInFrontFollowsTheWindows) {
    testing::Compositor sway{"sway", "", ""};
    QByteArray display = sway.display().toUtf8();
    WaylandConnection connection(display.constData());
    WlrForegroundApp front(connection);
    ASSERT_TRUE(front.status().available) << front.status().whyNot;
    int changes = 0;
    front.onChange([&changes] { ++changes; });

    {
        testing::PointerLogWindow window(sway.display());
        ASSERT_TRUE(window.waitReady());
        EXPECT_TRUE(waitUntil([&] {
            return front.frontmostAppId() == std::optional<std::string>("pointer-log-window");
        })) << front.frontmostAppId().value_or("(none)");
    }
    EXPECT_TRUE(waitUntil([&] { return !front.frontmostAppId(); })) << front.frontmostAppId().value_or("(none)");
    EXPECT_GE(changes, 2);
}

// Where the compositor does not offer wlroots' toplevel list, the answer is "unknown" with a reason: KWin (which
// has its own window list instead) and GNOME, which tells no app without a Shell extension.
TEST(WlrForegroundAppTest, CompositorsWithoutTheProtocolSayWhy) {
    struct Case {
        testing::Compositor compositor;
        bool gnome;
        std::string reasonMentions;
    };
    for (const Case& c : {Case{{"kwin", "", ""}, false, "zwlr_foreign_toplevel_manager_v1"},
                          Case{{"mutter", "", ""}, true, "Shell extension"},
                          Case{{"weston", "", ""}, false, "zwlr_foreign_toplevel_manager_v1"}}) {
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

// KWin's window list: the same as wlroots' toplevels, through org_kde_plasma_window_management, which KWin
// offers this program because the rig's desktop entry grants it. Elsewhere the list is not there and the
// reason says so.
TEST(PlasmaForegroundAppTest, OnKWinTheAppInFrontFollowsTheWindowsAndElsewhereItSaysWhy) {
    {
        testing::Compositor kwin{"kwin", "", ""};
        QByteArray display = kwin.display().toUtf8();
        WaylandConnection connection(display.constData());
        PlasmaForegroundApp front(connection);
        ASSERT_TRUE(front.status().available) << front.status().whyNot;
        EXPECT_EQ(front.status().mechanism, "org_kde_plasma_window_management");
        int changes = 0;
        front.onChange([&changes] { ++changes; });
        {
            testing::PointerLogWindow window(kwin.display());
            ASSERT_TRUE(window.waitReady());
            EXPECT_TRUE(waitUntil([&] {
                return front.frontmostAppId() == std::optional<std::string>("pointer-log-window");
            })) << front.frontmostAppId().value_or("(none)");
        }
        EXPECT_TRUE(waitUntil([&] { return !front.frontmostAppId(); })) << front.frontmostAppId().value_or("(none)");
        EXPECT_GE(changes, 2);
    }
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
