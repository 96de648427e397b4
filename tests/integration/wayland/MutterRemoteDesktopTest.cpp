// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/MutterRemoteDesktop.h"

#include "WaylandRig.h"
#include "platform/Accessibility.h"
#include "platform/PointerEvents.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/wayland/MutterIdleMonitor.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "support/qt/DesktopPeers.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/X11TestTools.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

// The texts the platform gives the views for what `backends` answers now.
PlatformTexts textsFor(const WaylandBackends& backends) {
    PlatformTexts texts;
    MechanismStatus pointer = backends.pointerStatus();
    useWaylandPointerTexts(texts, pointer.mechanism, pointer.available, pointer.whyNot);
    useWaylandSessionTexts(texts, backends.hasPointerMechanism() && !backends.pointerHeldBack(), pointer,
                           backends.idleStatus(), backends.frontmostStatus());
    return texts;
}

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
    // The session starts without waiting for mutter; the move goes out once it runs.
    ASSERT_TRUE(pointer.moveBy(2, 0));
    EXPECT_TRUE(pointer.starting());
    ASSERT_TRUE(waitUntil([&] { return pointer.sessionRunning(); }));
    EXPECT_FALSE(pointer.settling());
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
    ASSERT_TRUE(waitUntil([&] { return pointer.sessionRunning(); }));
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
    EXPECT_NE(pointer.status().whyNot.find("is not running"), std::string::npos) << pointer.status().whyNot;
}

// A headless mutter of the test's own, on `session` (its remote desktop and idle monitor live there), so that the
// test may stop and continue it.
bool startOwnMutter(PrivateBus& session, const QString& display) {
    QString runtime = session.folder() + "/mutter-runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return session.startPeer(
               "mutter",
               {"--headless", "--wayland", "--no-x11", "--sm-disable", "--virtual-monitor", "640x480",
                "--wayland-display", display},
               dbus::mutter::kRemoteDesktopService,
               {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + session.folder(), "DISPLAY=", "WAYLAND_DISPLAY="}) &&
           session.waitForName(dbus::mutter::kIdleMonitorService);
}

// A start that itself gets no answer (mutter stopped across it) is reported, and tried again after its pause once
// mutter answers: one failed start no longer disables the pointer for the run. The session the late answer made is
// stopped, so only one stays.
TEST(MutterRemoteDesktopTest, AStartThatGetsNoAnswerIsTriedAgain) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(startOwnMutter(session, "wayland-dorvo-stalled"));
    QDBusConnection bus = session.connection();
    MutterRemoteDesktop pointer(bus);
    ASSERT_TRUE(pointer.status().available) << pointer.status().whyNot;
    pointer.setStartTimingForTesting(0.5, 0.5);
    int changes = 0;
    pointer.onChange([&] { ++changes; });
    int before = mutterSessions(bus);
    ASSERT_GE(before, 0);

    session.signalPeers(SIGSTOP);
    pointer.setMovesWanted(true);
    // Accepted, and sent once the session runs; nothing waits for mutter meanwhile.
    EXPECT_TRUE(pointer.moveBy(2, 0));
    EXPECT_TRUE(pointer.settling());
    ASSERT_TRUE(waitUntil([&] { return !pointer.status().available; }, std::chrono::seconds(10)));
    EXPECT_NE(pointer.status().whyNot.find("did not answer"), std::string::npos) << pointer.status().whyNot;
    EXPECT_FALSE(pointer.sessionRunning());
    EXPECT_FALSE(pointer.settling());
    EXPECT_GE(changes, 1);
    // While the pause lasts no move is taken.
    EXPECT_FALSE(pointer.moveBy(2, 0));

    session.signalPeers(SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return pointer.sessionRunning(); }, std::chrono::seconds(20)))
        << pointer.status().whyNot;
    EXPECT_TRUE(pointer.status().available) << pointer.status().whyNot;
    // Every session the late answers made is stopped: only the running one stays.
    EXPECT_TRUE(waitUntil([&] { return mutterSessions(bus) == before + 1; }, std::chrono::seconds(10)))
        << mutterSessions(bus);
    pointer.endSession();
    EXPECT_TRUE(waitUntil([&] { return mutterSessions(bus) == before; }, std::chrono::seconds(10)))
        << mutterSessions(bus);
}

// The events the Mutter stand-in logged, named `event`.
std::vector<QJsonObject> mutterEvents(const PrivateBus& bus, const char* event) {
    return DesktopPeers::events(bus, "mutter", event);
}

bool startMutterStandIn(PrivateBus& session) {
    return session.startPeer(
               "/usr/bin/python3",
               {DesktopPeers::peersFolder() + "/mutter_remote_desktop.py", session.folder() + "/mutter.jsonl"},
               dbus::mutter::kRemoteDesktopService) &&
           session.waitForName(dbus::screenSaver::kGnomeService);
}

void tellMutter(PrivateBus& session, const char* method) {
    QDBusMessage reply =
        session.call(dbus::mutter::kRemoteDesktopService, "/org/dorvo/test", "org.dorvo.test.Mutter", method);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

// The user's Stop on GNOME's sharing indicator closes the session: that is the user's "no". The status says the
// sharing was stopped, the panel's line says so, and no new session opens, whatever moves come, until the user
// starts a shift by hand or chooses Check again.
TEST(MutterRemoteDesktopTest, TheUsersStopHoldsUntilTheUserActs) {
    for (const char* act : {"shift started by hand", "Check again"}) {
        SCOPED_TRACE(act);
        PrivateBus session{PrivateBus::Type::Session};
        ASSERT_TRUE(startMutterStandIn(session));
        Compositor weston{"weston", "", ""};
        QByteArray display = weston.display().toUtf8();
        auto backends = std::make_unique<WaylandBackends>(session.connection(), display.constData());
        ASSERT_EQ(backends->pointerStatus().mechanism, MutterRemoteDesktop::kMechanism);
        PointerEvents& pointer = backends->pointerEvents();
        auto watch = pointer.watchInput();
        auto nudge = [&] {
            std::optional<PointerMove> move = pointer.makeMouseMovedBy({3, 0});
            if (move) {
                pointer.post(*move);
            }
            return move.has_value();
        };

        ASSERT_TRUE(nudge());
        ASSERT_TRUE(waitUntil([&] { return mutterEvents(session, "motion").size() == 1; }));
        EXPECT_TRUE(backends->sharingIndicatorShown());

        tellMutter(session, "CloseSessions");
        ASSERT_TRUE(waitUntil([&] { return backends->pointerHeldBack(); }));
        EXPECT_FALSE(backends->sharingIndicatorShown());
        EXPECT_FALSE(backends->accessibility().hasPointerMechanism());
        // The permission prompt offers Check again for it.
        EXPECT_TRUE(backends->accessibility().heldBackUntilChecked());
        PlatformTexts texts = textsFor(*backends);
        EXPECT_NE(texts.pointerUnavailableStatus.find("You stopped GNOME's screen sharing"), std::string::npos)
            << texts.pointerUnavailableStatus;
        // Moves, and a shift that stops and starts on its own, open nothing.
        EXPECT_FALSE(nudge());
        watch.reset();
        watch = pointer.watchInput();
        EXPECT_FALSE(nudge());
        EXPECT_TRUE(backends->pointerHeldBack());
        session.call(dbus::mutter::kRemoteDesktopService, "/org/dorvo/test", "org.freedesktop.DBus.Peer", "Ping");
        EXPECT_EQ(mutterEvents(session, "create").size(), 1u);

        if (std::string(act) == "Check again") {
            backends->accessibility().promptForTrust();
        } else {
            backends->accessibility().shiftStartedByHand();
        }
        EXPECT_FALSE(backends->pointerHeldBack());
        EXPECT_FALSE(backends->accessibility().heldBackUntilChecked());
        EXPECT_TRUE(backends->accessibility().hasPointerMechanism());
        ASSERT_TRUE(nudge());
        ASSERT_TRUE(waitUntil([&] { return mutterEvents(session, "motion").size() == 2; }));
        EXPECT_EQ(mutterEvents(session, "create").size(), 2u);
        EXPECT_TRUE(backends->pointerStatus().available) << backends->pointerStatus().whyNot;
    }
}

// A lock closes the session too (GNOME Shell inhibits remote desktop while locked), but that is no "no": nothing
// stays held back, and the next move once the shift resumes opens a new session. Whether the screen saver turns
// active just before the session closes or just after.
TEST(MutterRemoteDesktopTest, ALockClosesTheSessionUntilTheShiftResumes) {
    for (const char* lock : {"Lock", "LockClosingFirst"}) {
        SCOPED_TRACE(lock);
        PrivateBus session{PrivateBus::Type::Session};
        ASSERT_TRUE(startMutterStandIn(session));
        MutterRemoteDesktop pointer(session.connection());
        ASSERT_TRUE(pointer.moveBy(1, 0));
        ASSERT_TRUE(waitUntil([&] { return pointer.sessionRunning(); }));
        int changes = 0;
        pointer.onChange([&] { ++changes; });
        bool locked = false;
        auto saverActive = [&] {
            QDBusMessage reply = session.call(dbus::screenSaver::kGnomeService, dbus::screenSaver::kGnomePath,
                                              "org.gnome.ScreenSaver", "GetActive");
            return reply.arguments().value(0).toBool();
        };

        tellMutter(session, lock);
        // Told twice: the session closed, then why. Once the screen saver is active, nothing is held back.
        ASSERT_TRUE(waitUntil([&] { return changes >= 2 && (locked = saverActive()) && !pointer.heldBack(); }))
            << changes << " " << pointer.status().whyNot;
        EXPECT_FALSE(pointer.sessionRunning());
        EXPECT_FALSE(pointer.stoppedByUser());
        EXPECT_TRUE(pointer.status().available) << pointer.status().whyNot;
        EXPECT_EQ(mutterEvents(session, "create").size(), 1u);
        EXPECT_TRUE(locked);

        tellMutter(session, "Unlock");
        ASSERT_TRUE(pointer.moveBy(1, 0));
        ASSERT_TRUE(waitUntil([&] { return pointer.sessionRunning(); })) << pointer.status().whyNot;
        EXPECT_EQ(mutterEvents(session, "create").size(), 2u);
        EXPECT_TRUE(waitUntil([&] { return mutterEvents(session, "motion").size() == 2; }));
    }
}

// With mutter stopped, nothing the movement tick asks of GNOME's services holds the event loop: a timer of the
// test's own keeps firing while the idle time is asked for at every tick and nudges start a session. (Each question
// used to wait up to a second for mutter, and a session start up to four.)
TEST(MutterRemoteDesktopTest, AStoppedMutterNeverHoldsTheEventLoop) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(startOwnMutter(session, "wayland-dorvo-frozen"));
    QDBusConnection bus = session.connection();
    MutterRemoteDesktop pointer(bus);
    MutterIdleMonitor idle(bus);
    ASSERT_TRUE(waitUntil([&] { return idle.secondsSinceInput().has_value(); }));

    session.signalPeers(SIGSTOP);
    constexpr int kTicks = 40;
    int ticks = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(25);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (int kind = 0; kind < 10; ++kind) {
            (void)idle.secondsSinceInput();
        }
        pointer.moveBy(ticks % 2 == 0 ? 1 : -1, 0);
    });
    timer.start();
    bool fired = waitUntil([&] { return ticks >= kTicks; }, std::chrono::seconds(60));
    qint64 elapsedMs = clock.elapsed();
    session.signalPeers(SIGCONT);
    ASSERT_TRUE(fired) << ticks;
    // A question that waited for mutter would have taken a second at the least: 400 of them, or more.
    EXPECT_LT(elapsedMs, 30000) << ticks;
    // The counter still answers, from what it heard last.
    EXPECT_TRUE(idle.secondsSinceInput().has_value());
}

} // namespace
} // namespace dorvo
