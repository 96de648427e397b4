// The shift engine on the desktop portal's pointer, against the real xdg-desktop-portal and the test backend of
// tests/peers on weston (where the portal is the only way to move the pointer); the rest of the platform is
// simulated, on virtual time. (A file of its own: the engine's movement step and the Wayland movers share a
// class name.)
#include "WaylandRig.h"
#include "engine/AppDelegate.h"
#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/sim/SimPlatform.h"
#include "support/PlatformParts.h"
#include "support/qt/DesktopPeers.h"
#include "support/qt/PrivateBus.h"

#include <QDBusMessage>
#include <gtest/gtest.h>
#include <memory>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

std::size_t seen(const PrivateBus& bus, const char* event) {
    return DesktopPeers::events(bus, "portal", event).size();
}

// Everything the portal was asked before has reached its backend once this returns (it answers in order).
void roundTrip(PrivateBus& bus) {
    bus.call(dbus::portal::kService, dbus::portal::kPath, "org.freedesktop.DBus.Properties", "Get",
             {QString(dbus::portal::kRemoteDesktopInterface), QString("AvailableDeviceTypes")});
}

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The shift engine on the portal's pointer (the rest of the platform simulated, on virtual time): while the
// dialog is open and after it was declined, the shift keeps the session awake and never says it nudges, and
// the engine hears each answer without waiting for its automation tick; nothing but the user's next start of
// a shift by hand opens the dialog again, and once that one is granted the nudges reach the desktop.
TEST(PortalEngineTest, TheEngineFollowsTheDialogAndAsksAgainOnlyWhenTheUserStarts) {
    PrivateBus session{PrivateBus::Type::Session};
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--consent", "deny"}));
    Compositor weston{"weston", "", ""};
    QByteArray display = weston.display().toUtf8();
    WaylandBackends backends(
        session.connection(), [] { return std::optional(testing::kRigDisplay); }, display.constData());
    SimPlatform sim;
    Platform platform = testing::withParts(
        sim.platform(), {.pointerEvents = &backends.pointerEvents(), .accessibility = &backends.accessibility()});
    std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
    controller->applicationDidFinishLaunching();
    sim.runLoop().runDue();
    Preferences preferences = controller->preferences();
    preferences.mode = Mode::Wiggle;
    controller->setPreferences(preferences);
    controller->setInterval(5);
    auto startOrStopByHand = [&] {
        sim.advance(0.01);
        sim.userInterface().showPopover();
        sim.userInterface().clickIn(EventWindow::Popover);
        controller->toggleRunning();
    };
    const std::string& withoutNudging = sim.texts().pointerUnavailableStatus;
    // The engine reads the permission again (and tells its views) each time it hears of a change; while virtual
    // time stands still nothing else makes it read.
    int reads = 0;
    auto views = controller->subscribe([&reads](ObservableProperty property) {
        if (property == ObservableProperty::Trusted) {
            ++reads;
        }
    });

    // The user starts a shift: the dialog opens; the engine hears of it, and within one coalesced reconcile the
    // shift holds the session awake without claiming moves.
    startOrStopByHand();
    ASSERT_TRUE(controller->hasSession());
    int before = reads;
    ASSERT_TRUE(waitUntil([&] { return reads > before; }));
    EXPECT_FALSE(controller->pointerMechanism());
    sim.advance(0.15);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);

    // Declined: the engine hears it, the shift goes on without nudging, and nothing asks again on its own.
    before = reads;
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-start") == 1 && reads > before; }));
    EXPECT_TRUE(mentions(backends.pointerStatus().whyNot, "You declined")) << backends.pointerStatus().whyNot;
    sim.advance(31); // coalesced reconcile, automation ticks and movement steps
    roundTrip(session);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    EXPECT_EQ(seen(session, "rd-dialog"), 1u);
    EXPECT_EQ(seen(session, "rd-motion"), 0u);

    // The user stops, then starts a shift again and allows the pointer this time: the dialog opens once more,
    // the status stays honest while it is open, and once granted the nudges arrive at the movement's pace.
    startOrStopByHand();
    ASSERT_FALSE(controller->hasSession());
    session.call("org.freedesktop.impl.portal.desktop.test", "/org/dorvo/test", "org.dorvo.test.RemoteDesktop",
                 "SetConsent", {QString("grant")});
    startOrStopByHand();
    ASSERT_TRUE(controller->hasSession());
    EXPECT_EQ(controller->statusText(), withoutNudging);
    ASSERT_TRUE(waitUntil([&] { return seen(session, "rd-dialog") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return controller->trusted() && controller->pointerMechanism(); }));
    sim.advance(0.15);
    EXPECT_EQ(controller->statusText(), "Dorvo's on the clock.");
    EXPECT_TRUE(sim.powerManagement().held().empty());
    sim.advance(5);
    EXPECT_TRUE(waitUntil([&] { return seen(session, "rd-motion") == 1; }));
    EXPECT_EQ(seen(session, "rd-create"), 2u);

    startOrStopByHand();
    EXPECT_FALSE(controller->hasSession());
    controller->applicationWillTerminate();
    controller.reset();
}

} // namespace
} // namespace dorvo
