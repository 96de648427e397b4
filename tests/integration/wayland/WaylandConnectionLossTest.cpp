// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland backends when their compositor connection is lost, on the rig's sway (the loss is the test's own
// connection's: sway ends it for a protocol error, and goes on serving everyone else).
#include "WaylandRig.h"
#include "platform/Accessibility.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/wayland/ForegroundApp.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "support/qt/PrivateBus.h"

#include <gtest/gtest.h>
#include <wayland-client.h>

namespace dorvo {
namespace {

using testing::Compositor;
using testing::PrivateBus;
using testing::waitUntil;

bool mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A lost connection used to be silent and permanent: the app in front stayed the last one, so "Pause when
// frontmost" rules stuck. Now every backend on it answers "unavailable" at once, the app in front is unknown,
// the views are told without asking, and the texts name the loss.
TEST(WaylandConnectionLossTest, EveryBackendOnTheConnectionTurnsUnavailableAtOnce) {
    PrivateBus session{PrivateBus::Type::Session};
    Compositor sway{"sway", "", ""};
    QByteArray display = sway.display().toUtf8();
    WaylandBackends backends(
        session.connection(), display.constData(), "");
    ASSERT_TRUE(backends.pointerStatus().available) << backends.pointerStatus().whyNot;
    ASSERT_TRUE(backends.idleStatus().available) << backends.idleStatus().whyNot;
    ASSERT_TRUE(backends.frontmostStatus().available) << backends.frontmostStatus().whyNot;
    int pointerTold = 0;
    int frontTold = 0;
    backends.onPointerChange([&] { ++pointerTold; });
    backends.foregroundApp().onChange([&] { ++frontTold; });

    // A bind of a global that does not exist: sway ends this client's connection.
    wl_display* raw = backends.connectionForTesting().display();
    wl_registry* registry = wl_display_get_registry(raw);
    auto* seat = static_cast<wl_proxy*>(wl_registry_bind(registry, 0xfffffff0, &wl_seat_interface, 1));
    wl_display_flush(raw);

    ASSERT_TRUE(waitUntil([&] { return pointerTold >= 1 && frontTold >= 1; })) << pointerTold << " " << frontTold;
    EXPECT_FALSE(backends.connectionForTesting().isOpen());
    for (const MechanismStatus& status :
         {backends.pointerStatus(), backends.idleStatus(), backends.frontmostStatus()}) {
        EXPECT_FALSE(status.available) << status.mechanism;
        EXPECT_TRUE(mentions(status.whyNot, "connection is closed")) << status.whyNot;
    }
    EXPECT_FALSE(backends.foregroundApp().frontmostAppId());
    EXPECT_FALSE(backends.accessibility().isProcessTrusted());

    PlatformTexts texts;
    MechanismStatus pointer = backends.pointerStatus();
    useWaylandPointerTexts(texts, pointer.mechanism, pointer.available, pointer.whyNot);
    useWaylandSessionTexts(texts, backends.hasPointerMechanism(), pointer, backends.idleStatus(),
                           backends.frontmostStatus());
    EXPECT_FALSE(texts.givesWay);
    EXPECT_TRUE(mentions(texts.giveWayNote, "connection is closed")) << texts.giveWayNote;
    EXPECT_TRUE(mentions(texts.frontmostUnavailable, "connection is closed")) << texts.frontmostUnavailable;
    wl_proxy_destroy(seat);
    wl_registry_destroy(registry);
}

} // namespace
} // namespace dorvo
