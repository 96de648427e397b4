// SPDX-License-Identifier: GPL-3.0-or-later
// The application's life: the event loop and its ending, the look, one instance per session, and the
// panel in a window of its own where the desktop has no tray.
#include "menubar/DesktopColorScheme.h"
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/SingleInstance.h"
#include "platform/linux/wayland/GnomeHotKeys.h"
#include "platform/sim/SimClock.h"
#include "support/TempHome.h"
#include "support/qt/GnomeSettings.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"
#include "windows/DorvoPalette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

TEST(Application, TheLoopEndsOnceWithOneTerminationHoweverItIsEnded) {
    PrivateBus bus;
    SimClock clock;
    QtUserInterface ui(*qApp, clock, bus.connection(), 0);
    ui.setAccessoryPolicy();
    EXPECT_FALSE(qApp->quitOnLastWindowClosed());

    // By terminate(), called while launching's queue runs.
    std::vector<std::string> calls;
    ui.run(
        [&] {
            calls.push_back("launched");
            QTimer::singleShot(10, [&] { ui.terminate(); });
        },
        [&] { calls.push_back("terminating"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"launched", "terminating"}));

    // By the application quitting on its own (the session ending, say).
    calls.clear();
    ui.run(
        [&] {
            calls.push_back("launched");
            QTimer::singleShot(10, [] { QCoreApplication::quit(); });
        },
        [&] { calls.push_back("terminating"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"launched", "terminating"}));

    // terminate() from inside the termination block itself runs it once.
    calls.clear();
    ui.run([&] { ui.terminate(); },
           [&] {
               calls.push_back("terminating");
               ui.terminate();
           });
    EXPECT_EQ(calls, (std::vector<std::string>{"terminating"}));
}

QColor windowColour() {
    return qApp->palette().color(QPalette::Window);
}

TEST(Application, SystemAppearanceFollowsTheDesktopAndLightOrDarkOverrideIt) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startPeer(QStringLiteral("/usr/bin/python3"), {testing::peerScript("settings_portal.py"), "1"},
                              QStringLiteral("org.freedesktop.portal.Desktop")));
    SimClock clock;
    QtUserInterface ui(*qApp, clock, bus.connection(), 0);
    QColor darkWindow = dorvoPalette(true).color(QPalette::Window);
    QColor lightWindow = dorvoPalette(false).color(QPalette::Window);
    ASSERT_NE(darkWindow, lightWindow);

    ui.setAppearance(AppAppearance::System);
    ASSERT_TRUE(waitUntil([&] { return windowColour() == darkWindow; })) << "the desktop prefers dark";

    ui.setAppearance(AppAppearance::Light);
    EXPECT_EQ(windowColour(), lightWindow);

    // The desktop changes to light and back to dark while "Light" is forced: nothing changes.
    auto setScheme = [&](uint scheme) {
        bus.call(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                 QStringLiteral("org.dorvo.Test"), QStringLiteral("SetColorScheme"), {scheme});
    };
    setScheme(2);
    setScheme(1);
    testing::pause(200);
    EXPECT_EQ(windowColour(), lightWindow);

    // Following the desktop again, live.
    ui.setAppearance(AppAppearance::System);
    EXPECT_EQ(windowColour(), darkWindow);
    setScheme(2);
    EXPECT_TRUE(waitUntil([&] { return windowColour() == lightWindow; }));
    setScheme(0);
    testing::pause(100);
    EXPECT_EQ(windowColour(), lightWindow) << "no preference is light";
    setScheme(1);
    EXPECT_TRUE(waitUntil([&] { return windowColour() == darkWindow; }));

    ui.setAppearance(AppAppearance::Dark);
    EXPECT_EQ(windowColour(), darkWindow);
}

TEST(Application, WithoutAPortalTheDesktopCountsAsLight) {
    PrivateBus bus;
    DesktopColorScheme scheme(bus.connection());
    testing::pause(100);
    EXPECT_FALSE(scheme.prefersDark());
}

TEST(Application, ASecondInstanceActivatesTheFirstAndStandsDown) {
    PrivateBus bus;
    SingleInstance first;
    int activations = 0;
    ASSERT_TRUE(first.claim(bus.connection(), [&] { ++activations; }));

    // Another launch: its own connection to the same session bus.
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second-launch"));
    ASSERT_TRUE(other.isConnected());
    SingleInstance second;
    int secondActivations = 0;
    EXPECT_FALSE(second.claim(other, [&] { ++secondActivations; }));
    EXPECT_FALSE(second.busMissing());
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_EQ(secondActivations, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("second-launch"));

    // The desktop's own activation (org.freedesktop.Application, as for a D-Bus-activatable entry).
    QDBusMessage reply =
        bus.call(SingleInstance::busName, SingleInstance::objectPath, QStringLiteral("org.freedesktop.Application"),
                 QStringLiteral("Activate"), {QVariant::fromValue(QVariantMap())});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return activations == 2; }));
}

// GNOME's custom shortcut runs its command, which reaches the running Dorvo as the action "hot-key": a press of
// the hot key, not his panel. An action the handler does not take still brings the panel up.
TEST(Application, TheGnomeShortcutsCommandReachesTheRunningInstanceAsAPress) {
    PrivateBus bus;
    testing::GnomeSettings settings;
    GnomeHotKeys keys(true);
    ASSERT_TRUE(keys.available()) << keys.status().whyNot;
    keys.agree();
    int presses = 0;
    auto handler = keys.installHandler([&presses] { ++presses; });
    std::optional<bool> registered;
    auto registration =
        keys.requestHotKey(13, 0x1800, 0x444F5256, 1, [&registered](bool answer) { registered = answer; });
    ASSERT_TRUE(waitUntil([&] { return registered.has_value(); }));
    ASSERT_TRUE(registered.value_or(false));

    SingleInstance running;
    int activations = 0;
    ASSERT_TRUE(running.claim(bus.connection(), [&] { ++activations; }));
    running.onAction([&keys](const ApplicationAction& action) {
        if (action.name != QLatin1String(GnomeHotKeys::kAction)) {
            return false;
        }
        keys.takePress();
        return true;
    });

    // The command as GNOME runs it: the words of the entry's command, on the session's bus.
    auto run = [&bus](const QString& command) {
        QStringList words = command.split(QLatin1Char(' '));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process.setProcessEnvironment(environment);
        process.start(words.takeFirst(), words);
        // The reply comes from this thread's event loop: keep it turning while the command waits.
        return waitUntil([&process] { return process.state() == QProcess::NotRunning; }) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    QString command = settings.get(QString::fromLatin1(GnomeHotKeys::kEntrySchema) + ":" + GnomeHotKeys::kEntryPath,
                                   QStringLiteral("command"));
    ASSERT_TRUE(command.startsWith('\'') && command.endsWith('\'')) << command.toStdString();
    EXPECT_TRUE(run(command.mid(1, command.size() - 2)));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
    EXPECT_EQ(activations, 0);

    EXPECT_TRUE(run(QStringLiteral("gapplication action app.dorvo.Dorvo settings")));
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_EQ(presses, 1);
}

// While the running Dorvo waits on a peer (a synchronous D-Bus call, a gsettings run) his main thread handles
// nothing. A launch meanwhile took him for a Dorvo that is quitting: it waited the whole quit wait and gave up
// ("does not answer"), or started a second Dorvo had he quit meanwhile. He answers from a thread of his own now:
// the launch hands over and ends, and his panel comes up once his main thread is free again.
TEST(Application, ALaunchHandsOverToAnInstanceWhoseMainThreadIsBusy) {
    PrivateBus bus;
    SingleInstance running;
    int activations = 0;
    ASSERT_TRUE(running.claim(bus.connection(), [&] { ++activations; }));

    testing::TempDir home;
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    launch.setProcessEnvironment(environment);
    launch.setProgram(QStringLiteral(DORVO_PROGRAM));
    launch.start();
    // This thread is blocked until the launch has ended, as in a long synchronous call: nothing here runs the
    // event loop meanwhile.
    ASSERT_TRUE(launch.waitForFinished(120000));
    const std::string errors = launch.readAllStandardError().toStdString();
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(launch.exitCode(), 0) << errors;
    EXPECT_EQ(errors.find("does not answer"), std::string::npos) << errors;
    EXPECT_EQ(activations, 0) << "the request runs on the main thread, once it is free";
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
}

// The previous Dorvo is quitting: its event loop has ended, so nothing answers, but it holds the name until its
// process is gone (after its last save). A launch then waits for the name instead of standing down silently.
TEST(Application, ALaunchWhileThePreviousInstanceQuitsWaitsForItAndStarts) {
    PrivateBus bus;
    {
        QDBusConnection quitting = QDBusConnection::connectToBus(bus.address(), QStringLiteral("quitting"));
        ASSERT_TRUE(quitting.isConnected());
        ASSERT_EQ(quitting.interface()->registerService(SingleInstance::busName).value(),
                  QDBusConnectionInterface::ServiceRegistered);
    }
    // Its process ends a moment later (the connection closes), while the new launch waits.
    QTimer::singleShot(300, [] { QDBusConnection::disconnectFromBus(QStringLiteral("quitting")); });

    SingleInstance launch;
    int activations = 0;
    EXPECT_TRUE(launch.claim(bus.connection(), [&] { ++activations; }));
    EXPECT_FALSE(launch.otherNotAnswering());
    QDBusMessage reply =
        bus.call(SingleInstance::busName, SingleInstance::objectPath, QStringLiteral("org.freedesktop.Application"),
                 QStringLiteral("Activate"), {QVariant::fromValue(QVariantMap())});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
}

// An owner that neither answers nor goes within the wait: the launch gives up and says so.
TEST(Application, ALaunchGivesUpOnAnInstanceThatNeitherAnswersNorQuits) {
    PrivateBus bus;
    QDBusConnection stuck = QDBusConnection::connectToBus(bus.address(), QStringLiteral("stuck"));
    ASSERT_TRUE(stuck.isConnected());
    ASSERT_EQ(stuck.interface()->registerService(SingleInstance::busName).value(),
              QDBusConnectionInterface::ServiceRegistered);
    SingleInstance launch;
    EXPECT_FALSE(launch.claim(bus.connection(), nullptr, 300));
    EXPECT_TRUE(launch.otherNotAnswering());
    EXPECT_FALSE(launch.busMissing());
    QDBusConnection::disconnectFromBus(QStringLiteral("stuck"));
}

TEST(Application, WithoutATrayThePanelComesUpInAWindow) {
    // No watcher on the session bus and no XEmbed tray on the X server.
    PrivateBus bus;
    SimClock clock;
    QtUserInterface ui(*qApp, clock, QDBusConnection::sessionBus(), 100);
    ui.setupPopover(400, 660, nullptr, nullptr);
    ui.createStatusItem(44, [&] { ui.showPopover(); });
    ASSERT_TRUE(waitUntil([&] { return ui.popoverShown(); }, std::chrono::seconds(5)));
    PopoverHost* panel = ui.popoverForTesting();
    EXPECT_TRUE(panel->windowMode());
    EXPECT_EQ(panel->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(panel->size(), QSize(400, 660));
    EXPECT_TRUE(ui.hasStatusItem());
}

TEST(Application, ThePopoverHangsBelowItsItemInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        QRect anchor;
        QPoint pointer;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {QRect(1000, 0, 24, 24), {}, QPoint(1011 - 200, 24)},  // below an item in a top panel
        {QRect(1900, 0, 20, 24), {}, QPoint(1920 - 400, 24)},  // kept inside on the right
        {QRect(10, 1056, 24, 24), {}, QPoint(0, 1056 - 660)},  // above an item in a bottom panel
        {QRect(), QPoint(700, 3), QPoint(500, 3)},             // at the pointer (StatusNotifierItem)
        {QRect(), QPoint(700, 1075), QPoint(500, 1075 - 660)}, // at the pointer near the bottom
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverHost::placement(QSize(400, 660), c.anchor, c.pointer, screen), c.expected)
            << c.anchor.x() << "," << c.anchor.y() << " " << c.pointer.x() << "," << c.pointer.y();
    }
}

} // namespace
} // namespace dorvo
