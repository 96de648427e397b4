// SPDX-License-Identifier: GPL-3.0-or-later
// The shift engine (on virtual time) with the real inhibitor of the Linux platform, while the service it asks for the
// hold is stopped (SIGSTOP), as a busy or hung desktop service is. Guards against a hold that waits on the service on
// the GUI thread (the panel froze while it waited), and against a status that claims a hold before any service
// granted it.
#include "engine/AppDelegate.h"
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/DesktopPeers.h"

#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

// While the stopped service keeps its answer, the event loop turns (a timer of the test fires, and fires again) and
// the shift shows as clocking in, never as working. When the wait for that service ends, the next mechanism holds,
// or the refusal shows. Once the service runs again, what it granted late is given back.
TEST(InhibitorStallTest, TheEventLoopTurnsAndTheStatusWaitsWhileTheServiceIsStopped) {
    struct Case {
        const char* name;
        bool display;
        std::function<bool(PrivateBus& session, PrivateBus& system)> start;
        bool stopSystemBus;  // logind, on the system bus; else the peers of the session bus
        const char* finally; // the status once the wait for the stopped service is over
        std::function<bool(PrivateBus& session, PrivateBus& system)> nothingLeftLate;
    };
    auto logind = [](PrivateBus&, PrivateBus& y) { return DesktopPeers::startLogind(y); };
    const char* working = "Dorvo's on the clock.";
    const char* refused = "Couldn't keep macOS awake. Try activating again.";
    const Case cases[] = {
        {"session manager", false,
         [&](PrivateBus& s, PrivateBus& y) { return DesktopPeers::startSessionManager(s) && logind(s, y); }, false,
         working,
         [](PrivateBus& s, PrivateBus&) {
             return DesktopPeers::events(s, "session-manager", "inhibit").size() == 1 &&
                    DesktopPeers::held(s, "session-manager").isEmpty();
         }},
        {"screen saver", true,
         [&](PrivateBus& s, PrivateBus& y) { return DesktopPeers::startScreenSaver(s) && logind(s, y); }, false,
         refused,
         [](PrivateBus& s, PrivateBus& y) {
             return DesktopPeers::events(s, "screen-saver", "inhibit").size() == 1 &&
                    DesktopPeers::held(s, "screen-saver").isEmpty() && DesktopPeers::logindInhibitors(y).empty();
         }},
        {"logind", false, logind, true, refused,
         [](PrivateBus&, PrivateBus& y) { return DesktopPeers::logindInhibitors(y).empty(); }},
        {"portal", false, [&](PrivateBus& s, PrivateBus& y) { return DesktopPeers::startPortal(s) && logind(s, y); },
         false, working,
         [](PrivateBus& s, PrivateBus&) {
             return DesktopPeers::events(s, "portal", "inhibit").size() == 1 &&
                    DesktopPeers::events(s, "portal", "close").size() == 1 && DesktopPeers::held(s, "portal").isEmpty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus session(PrivateBus::Type::Session);
        PrivateBus system(PrivateBus::Type::System);
        ASSERT_TRUE(c.start(session, system));
        PrivateBus& stopped = c.stopSystemBus ? system : session;
        DesktopInhibitor inhibitor(session.connection(), system.connection());
        SimPlatform sim;
        Platform platform = testing::withParts(sim.platform(), {.powerManagement = &inhibitor});
        std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
        controller->applicationDidFinishLaunching();
        sim.runLoop().runDue();
        Preferences preferences = controller->preferences();
        preferences.mode = Mode::QuietKeepAwake;
        preferences.displayAwake = c.display;
        controller->setPreferences(preferences);
        sim.advance(0.01);
        sim.userInterface().showPopover();
        sim.userInterface().clickIn(EventWindow::Popover);

        // Every turn looks at what the user would see.
        int turnsWhilePending = 0;
        bool claimed = false;
        QTimer turn;
        turn.setInterval(10);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (controller->assertions().pending()) {
                ++turnsWhilePending;
                claimed = claimed || controller->statusText() != "Dorvo's clocking in…";
            }
            claimed = claimed || (controller->running() && controller->assertions().count() == 0);
        });
        turn.start();

        stopped.signalPeers(SIGSTOP);
        controller->toggleRunning();
        EXPECT_TRUE(controller->assertions().pending());
        EXPECT_FALSE(controller->running());
        EXPECT_EQ(controller->statusText(), "Dorvo's clocking in…");
        const bool answered = waitUntil([&] { return !controller->assertions().pending(); });
        stopped.signalPeers(SIGCONT);
        ASSERT_TRUE(answered);
        EXPECT_GE(turnsWhilePending, 2) << "the event loop stood still while the service was stopped";
        EXPECT_FALSE(claimed) << "the status claimed a hold that nothing held";
        EXPECT_EQ(controller->statusText(), c.finally);
        EXPECT_EQ(controller->running(), std::string(c.finally) == working);
        EXPECT_EQ(controller->assertions().count(), controller->running() ? 1 : 0);

        // The service runs again and answers: nothing it granted late stays held.
        EXPECT_TRUE(waitUntil([&] { return c.nothingLeftLate(session, system); }));
        controller->applicationWillTerminate();
        EXPECT_TRUE(waitUntil([&] { return DesktopPeers::logindInhibitors(system).empty(); }));
        EXPECT_FALSE(claimed);
    }
}

} // namespace
} // namespace dorvo
