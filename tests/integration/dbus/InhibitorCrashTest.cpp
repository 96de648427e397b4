// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/DesktopPeers.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

// A process holding an assertion through DesktopInhibitor is killed (SIGKILL, no destructor runs): the desktop
// must not be left held.
TEST(InhibitorCrashTest, KilledHolderLeavesNothingHeld) {
    struct Case {
        const char* mechanism;
        const char* type;
    };
    for (auto [mechanism, type] : {Case{"portal", "display"}, Case{"logind", "system"}}) {
        SCOPED_TRACE(mechanism);
        PrivateBus session(PrivateBus::Type::Session);
        PrivateBus system(PrivateBus::Type::System);
        bool portal = std::string_view(mechanism) == "portal";
        ASSERT_TRUE(portal ? DesktopPeers::startPortal(session) : DesktopPeers::startLogind(system));
        auto portalEvents = [&](const char* event) { return DesktopPeers::events(session, "portal", event).size(); };
        auto logindHolds = [&] { return DesktopPeers::logindInhibitors(system).size(); };

        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(DORVO_INHIBIT_HOLDER, {session.address(), system.address(), type});
        ASSERT_TRUE(holder.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return holder.canReadLine(); }, std::chrono::seconds(20)));
        ASSERT_EQ(holder.readLine().trimmed().toStdString(), std::string("held ") + mechanism);
        if (portal) {
            ASSERT_TRUE(waitUntil([&] { return portalEvents("inhibit") == 1; }));
            EXPECT_EQ(portalEvents("close"), 0u);
        } else {
            ASSERT_EQ(logindHolds(), 1u);
        }

        holder.kill();
        ASSERT_TRUE(holder.waitForFinished());
        EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
        if (portal) {
            // The portal closes the requests of a client that left the bus; the desktop's backend sees it.
            EXPECT_TRUE(waitUntil([&] { return portalEvents("close") == 1; }));
        } else {
            // The kernel closed the lock's descriptor with the process.
            EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
        }
    }
}

} // namespace
} // namespace dorvo
