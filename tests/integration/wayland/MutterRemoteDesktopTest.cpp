#include "platform/linux/wayland/MutterRemoteDesktop.h"

#include "WaylandRig.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::waitUntil;

// The remote desktop sessions Mutter runs now (the nodes under its Session folder).
int mutterSessions(QDBusConnection bus) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop/Session",
                                       "org.freedesktop.DBus.Introspectable", "Introspect");
    QDBusReply<QString> xml = bus.call(call);
    return xml.isValid() ? static_cast<int>(xml.value().count("<node name=")) : -1;
}

// GNOME Shell shows its sharing indicator while a remote desktop session runs, so Dorvo's session runs only
// while nudges come: it starts with a move and ends after a quiet spell of twice the last gap between moves.
TEST(MutterRemoteDesktopTest, TheSessionRunsOnlyWhileNudgesCome) {
    testing::Compositor mutter{"mutter", "", ""};
    QDBusConnection bus = mutter.bus("session-lifetime");
    MutterRemoteDesktop pointer(bus);
    ASSERT_TRUE(pointer.status().available) << pointer.status().whyNot;
    pointer.setMinimumQuietSecondsForTesting(0.5);
    int before = mutterSessions(bus);
    ASSERT_GE(before, 0);

    EXPECT_FALSE(pointer.sessionRunning());
    ASSERT_TRUE(pointer.moveBy(2, 0));
    EXPECT_TRUE(pointer.sessionRunning());
    EXPECT_EQ(mutterSessions(bus), before + 1);
    // The gap between two nudges sets the quiet spell (not a wait for anything).
    testing::spinEventLoop(std::chrono::milliseconds(300));
    ASSERT_TRUE(pointer.moveBy(-2, 0));
    EXPECT_GE(pointer.quietSeconds(), 0.5);
    EXPECT_LT(pointer.quietSeconds(), 5.0);
    EXPECT_TRUE(waitUntil([&] { return !pointer.sessionRunning(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] { return mutterSessions(bus) == before; }, std::chrono::seconds(5)))
        << mutterSessions(bus);

    // The next nudge starts a new session.
    ASSERT_TRUE(pointer.moveBy(2, 0));
    EXPECT_TRUE(pointer.sessionRunning());
    pointer.endSession();
    EXPECT_FALSE(pointer.sessionRunning());
}

// GNOME's remote desktop service coming and going (GNOME Shell restarting) changes whether the pointer can
// move: the change is told from the main loop without anyone asking, so the status follows at once.
TEST(MutterRemoteDesktopTest, TheServiceComingAndGoingIsTold) {
    testing::PrivateBus session{testing::PrivateBus::Type::Session};
    MutterRemoteDesktop pointer(session.connection());
    int changes = 0;
    bool toldAvailable = false;
    pointer.onChange([&] {
        ++changes;
        toldAvailable = pointer.status().available;
    });
    EXPECT_FALSE(pointer.status().available);
    const QString service = MutterRemoteDesktop::kMechanism;
    ASSERT_TRUE(session.startPeer("/usr/bin/python3",
                                  {"-m", "dbusmock", service, "/org/gnome/Mutter/RemoteDesktop", service}, service));
    ASSERT_TRUE(waitUntil([&] { return changes == 1; })) << changes;
    EXPECT_TRUE(toldAvailable);
    ASSERT_TRUE(session.killPeer(service));
    ASSERT_TRUE(waitUntil([&] { return changes == 2; })) << changes;
    EXPECT_FALSE(toldAvailable);
    EXPECT_NE(pointer.status().whyNot.find("not on the session bus"), std::string::npos) << pointer.status().whyNot;
}

} // namespace
} // namespace dorvo
