// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/PortalMotionPreference.h"

#include "support/qt/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kPortalPath = "/org/freedesktop/portal/desktop";

bool startPortal(PrivateBus& bus, int version, const QString& animations) {
    return bus.startPeer("/usr/bin/python3",
                         {qEnvironmentVariable("DORVO_SOURCE_DIR") + "/tests/peers/portal_settings.py",
                          QString::number(version), animations},
                         kPortal);
}

void setAnimations(PrivateBus& bus, bool enabled) {
    // The extra wrapping sends the value as a D-Bus variant and not as a bare boolean.
    QDBusMessage reply =
        bus.call(kPortal, kPortalPath, "app.dorvo.Test", "SetSetting",
                 {"org.gnome.desktop.interface", "enable-animations", QVariant::fromValue(QDBusVariant(enabled))});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

TEST(PortalMotionPreferenceTest, AnimationSettingGivesTheWishOnBothPortalVersions) {
    struct Case {
        int version;
        const char* animations;
        bool reduceMotion;
    };
    // The wish is the reverse of the setting: animations "false" gives reduceMotion true, "true"
    // gives false. A setting the portal does not have asks for nothing, and versions 1 and 2 must
    // agree on all three.
    const Case cases[] = {
        {2, "false", true}, {2, "true", false}, {2, "absent", false},
        {1, "false", true}, {1, "true", false}, {1, "absent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("portal version ") + std::to_string(c.version) + ", animations " + c.animations);
        // A new bus for each row, so no portal of an earlier row can answer.
        PrivateBus bus;
        ASSERT_TRUE(startPortal(bus, c.version, c.animations));
        PortalMotionPreference preference(bus.connection());
        // reduceMotion() is false until an answer is in, so without this wait the rows that expect
        // false would pass unasked.
        ASSERT_TRUE(waitUntil([&] { return preference.answered(); }));
        EXPECT_EQ(preference.reduceMotion(), c.reduceMotion);
    }
}

TEST(PortalMotionPreferenceTest, ChangesArriveBySignalAndAGonePortalAsksForNothing) {
    PrivateBus bus;
    ASSERT_TRUE(startPortal(bus, 2, "true"));
    PortalMotionPreference preference(bus.connection());
    ASSERT_TRUE(waitUntil([&] { return preference.answered(); }));
    ASSERT_FALSE(preference.reduceMotion());

    setAnimations(bus, false);
    EXPECT_TRUE(waitUntil([&] { return preference.reduceMotion(); }));
    setAnimations(bus, true);
    EXPECT_TRUE(waitUntil([&] { return !preference.reduceMotion(); }));
    // Reduced motion is switched on again before the portal is killed; the fall back to false
    // could not be seen otherwise.
    setAnimations(bus, false);
    ASSERT_TRUE(waitUntil([&] { return preference.reduceMotion(); }));

    bus.killPeers();
    EXPECT_TRUE(waitUntil([&] { return !preference.reduceMotion(); }));
    // A portal that starts later is read when it appears.
    ASSERT_TRUE(startPortal(bus, 1, "false"));
    // The first portal had version 2 and this one has version 1, so the test also covers a change
    // of version while the object lives.
    EXPECT_TRUE(waitUntil([&] { return preference.reduceMotion(); }));
}

TEST(PortalMotionPreferenceTest, NoPortalAsksForNothing) {
    PrivateBus bus;
    PortalMotionPreference preference(bus.connection());
    // A missing portal counts as an answer, so answered() must become true here as well.
    ASSERT_TRUE(waitUntil([&] { return preference.answered(); }));
    EXPECT_FALSE(preference.reduceMotion());
}

// The portal stopped (SIGSTOP) as Dorvo starts: nothing waits for it. The construction returns at once, the event
// loop keeps turning (a timer of the test's own fires while the portal is still stopped), nothing is asked for
// meanwhile, and once the portal goes on, its answer to the question asked at start is the value.
TEST(PortalMotionPreferenceTest, AStoppedPortalAtStartHoldsNothingUp) {
    PrivateBus bus;
    ASSERT_TRUE(startPortal(bus, 2, "false"));
    bus.signalPeers(SIGSTOP);
    // Lets the portal go on even when an ASSERT returns early. Declared after bus, it runs before
    // the bus is destroyed; a second SIGCONT after the one below does nothing to a running
    // process.
    struct Continue {
        PrivateBus& bus;
        ~Continue() { bus.signalPeers(SIGCONT); }
    } resume{bus};
    PortalMotionPreference preference(bus.connection());
    bool fired = false;
    bool askingWhenFired = false;
    QTimer::singleShot(50, [&] {
        fired = true;
        // Both are read inside the timer, while the portal is still stopped; after SIGCONT the
        // answer could already be in.
        askingWhenFired = !preference.answered() && !preference.reduceMotion();
    });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_TRUE(askingWhenFired);
    bus.signalPeers(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return preference.answered() && preference.reduceMotion(); }));
}

} // namespace
} // namespace dorvo
