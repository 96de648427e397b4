// SPDX-License-Identifier: GPL-3.0-or-later
// The shift engine (on virtual time) with the real console session, system events and inhibitor of the Linux
// platform: logind (dbusmock with our session) on a private system bus, the real portal with our Inhibit backend on a
// private session bus. Guards against a logind restart ending the shift: while the new logind has not answered for
// the session, a nudge tick or the automation's reconcile that took the missing session for an ended one paused
// the shift and closed its hold.
#include "engine/AppDelegate.h"
#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/linux/dbus/LogindConsoleSession.h"
#include "platform/linux/dbus/LogindSystemEvents.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/DesktopPeers.h"

#include <QDBusMessage>
#include <gtest/gtest.h>
#include <iostream>

namespace dorvo {
namespace {

using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

const QString kLogin1 = dbus::login1::kService;

class LogindRestartShiftTest : public ::testing::Test {
protected:
    bool startLogind(int stallMs = 0) {
        return system.startTemplate(DesktopPeers::peersFolder() + "/logind_session.py", kLogin1,
                                    QString(R"({"StallMs": %1})").arg(stallMs));
    }
    // A quiet shift started by hand in the panel, held through the portal.
    void startShift() {
        // logind answers for the session through the event loop.
        ASSERT_TRUE(waitUntil([&] { return !console->stateUnknown(); }));
        controller->applicationDidFinishLaunching();
        sim.runLoop().runDue();
        Preferences preferences = controller->preferences();
        preferences.mode = Mode::QuietKeepAwake;
        controller->setPreferences(preferences);
        sim.advance(0.01);
        sim.userInterface().showPopover();
        sim.userInterface().clickIn(EventWindow::Popover);
        controller->toggleRunning();
        sim.advance(0.2);
        // The portal's answer arrives on the event loop.
        waitUntil([&] { return !controller->assertions().pending(); });
    }
    std::size_t portalHolds() { return DesktopPeers::held(session, "portal").size(); }
    std::size_t portalCloses() { return DesktopPeers::events(session, "portal", "close").size(); }
    // Restarts logind, the new one answering nothing for `stallMs` after it owns its name. Meanwhile, and until the
    // new logind has answered for the session, virtual time runs a second per round: nudge ticks, the automation's
    // reconcile every 15 seconds, whatever the events request. False when the shift stopped in any round.
    bool restartLogind(int stallMs) {
        bool ran = true;
        system.killPeers();
        EXPECT_TRUE(system.waitForName(kLogin1, false));
        EXPECT_TRUE(waitUntil([&] { return console->stateUnknown(); })) << "logind's exit was not seen";
        EXPECT_TRUE(startLogind(stallMs));
        EXPECT_TRUE(waitUntil([&] {
            sim.advance(1);
            ran = ran && controller->running();
            return !console->stateUnknown();
        }));
        return ran && controller->running();
    }

    PrivateBus session{PrivateBus::Type::Session};
    PrivateBus system{PrivateBus::Type::System};
    bool started = DesktopPeers::startPortal(session) && startLogind();
    std::unique_ptr<LogindConsoleSession> console =
        std::make_unique<LogindConsoleSession>(system.connection(), nullptr, "");
    std::unique_ptr<LogindSystemEvents> events =
        std::make_unique<LogindSystemEvents>(system.connection(), session.connection(), nullptr, "");
    DesktopInhibitor inhibitor{session.connection(), system.connection()};
    SimPlatform sim;
    Platform platform = testing::withParts(
        sim.platform(), {.powerManagement = &inhibitor, .consoleSession = console.get(), .systemEvents = events.get()});
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);

    void TearDown() override {
        controller->applicationWillTerminate();
        controller.reset();
    }
};

// The new logind owns its name but answers only 2 s later, longer than every look-up waits: the shift runs on
// through the restart and after it, and the portal never sees its hold closed. A switch that the new logind then
// reports still ends the shift.
TEST_F(LogindRestartShiftTest, ShiftRunsThroughARestartThatStallsAndEndsOnlyOnAReportedSwitch) {
    ASSERT_TRUE(started);
    startShift();
    ASSERT_TRUE(controller->running());
    ASSERT_TRUE(waitUntil([&] { return portalHolds() == 1; }));

    EXPECT_TRUE(restartLogind(2000)) << controller->statusText();
    sim.advance(31);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    EXPECT_EQ(portalCloses(), 0u);
    EXPECT_EQ(portalHolds(), 1u);

    // What the restarted logind reports counts: the user switched away.
    system.call(kLogin1, "/org/freedesktop/login1/session/c1", "org.freedesktop.DBus.Mock", "UpdateProperties",
                {"org.freedesktop.login1.Session", QVariantMap{{"Active", false}, {"State", "online"}}});
    EXPECT_TRUE(waitUntil([&] {
        sim.advance(0.2);
        return !controller->running();
    }));
    EXPECT_EQ(controller->statusText(), "Open Dorvo and activate after unlocking or waking.");
    EXPECT_TRUE(waitUntil([&] { return portalCloses() == 1; }));
}

// Restarts in a row, each with a short stall, lose nothing: the figure is printed.
TEST_F(LogindRestartShiftTest, TwentyRestartsInARowCloseNoHold) {
    ASSERT_TRUE(started);
    startShift();
    ASSERT_TRUE(controller->running());
    ASSERT_TRUE(waitUntil([&] { return portalHolds() == 1; }));

    constexpr int kRestarts = 20;
    int stopped = 0;
    for (int i = 0; i < kRestarts; ++i) {
        if (!restartLogind(300)) {
            ++stopped;
        }
    }
    sim.advance(31);
    std::cout << "holds closed across " << kRestarts << " logind restarts in a row: " << portalCloses()
              << " (the shift stopped in " << stopped << ")" << std::endl;
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(portalCloses(), 0u);
    EXPECT_EQ(portalHolds(), 1u);
    EXPECT_TRUE(controller->running());
}

} // namespace
} // namespace dorvo
