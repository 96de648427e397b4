// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Accessibility.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DesktopInhibitor.h"
#include "platform/linux/wayland/WaylandBackends.h"
#include "platform/linux/x11/X11PointerEvents.h"
#include "platform/linux/x11/XInput2IdleTimes.h"
#include "support/qt/AssertionAnswer.h"
#include "support/qt/CapturedLog.h"
#include "support/qt/DesktopPeers.h"

#include <QDBusMessage>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::answered;
using testing::CapturedLog;
using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

constexpr const char* kReason = "Dorvo's active shift";
constexpr auto kSystem = AssertionType::PreventUserIdleSystemSleep;

// A portal whose Inhibit answers with an error of its own, as a sandboxed or misconfigured one does.
bool startRefusingPortal(PrivateBus& session) {
    if (!session.startPeer(
            "/usr/bin/python3",
            {"-m", "dbusmock", dbus::portal::kService, dbus::portal::kPath, dbus::portal::kInhibitInterface},
            dbus::portal::kService)) {
        return false;
    }
    QDBusMessage added =
        session.call(dbus::portal::kService, dbus::portal::kPath, "org.freedesktop.DBus.Mock", "AddMethod",
                     {"", "Inhibit", "sua{sv}", "o",
                      "raise dbus.exceptions.DBusException('inhibiting is not allowed here', "
                      "name='org.freedesktop.portal.Error.NotAllowed')"});
    return added.type() == QDBusMessage::ReplyMessage;
}

class MechanismLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rules from the environment outrank the ones set here, and the defaults are what is tested.
        ASSERT_FALSE(qEnvironmentVariableIsSet("QT_LOGGING_RULES")) << "run these tests without QT_LOGGING_RULES";
    }

    PrivateBus session{PrivateBus::Type::Session};
    PrivateBus system{PrivateBus::Type::System};
};

// A bug report needs the reason each refused mechanism gave, the service's own words included (they were once
// dropped), and which mechanism held in the end.
TEST_F(MechanismLogTest, InhibitorLogsEachRefusalWithItsReasonAndTheMechanismThatHeld) {
    struct Case {
        const char* name;
        std::function<bool(PrivateBus&)> startPortal;
        QStringList portalRefusal; // what the log says about the portal
    };
    const Case cases[] = {
        {"the desktop's backend refuses",
         [](PrivateBus& bus) {
             return DesktopPeers::startPortal(bus, {"--mode", "refuse"});
         },
         {"portal: Inhibit (flags 4) refused: Response 2"}},
        {"the portal answers with an error",
         startRefusingPortal,
         {"portal: Inhibit (flags 4) refused: error org.freedesktop.portal.Error.NotAllowed",
          "inhibiting is not allowed here"}},
        {"no portal",
         [](PrivateBus&) { return true; },
         {"portal: org.freedesktop.portal.Desktop is not on the session bus; not asked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(c.startPortal(caseSession));
        ASSERT_TRUE(DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        CapturedLog log("dorvo.*.debug=true");
        auto id = answered(inhibitor.createAssertion(kSystem, kReason));
        ASSERT_TRUE(id);
        ASSERT_EQ(inhibitor.mechanism(*id.assertion), "logind");
        for (const QString& part : c.portalRefusal) {
            EXPECT_TRUE(log.contains(part)) << part.toStdString() << "\nin:\n" << log.text().toStdString();
        }
        for (const char* part : {"session manager: org.gnome.SessionManager is not on the session bus; not asked",
                                 "logind: Inhibit(\"sleep:idle\") held", "system assertion 1 held through logind"}) {
            EXPECT_TRUE(log.contains(part)) << part << "\nin:\n" << log.text().toStdString();
        }
        for (const CapturedLog::Line& line : log.lines()) {
            EXPECT_EQ(line.type, QtDebugMsg) << line.text.toStdString();
            EXPECT_EQ(line.category, "dorvo.inhibit") << line.text.toStdString();
            EXPECT_FALSE(line.text.contains(kReason)) << "the reason given to the desktop stays out of the log";
        }
    }
}

TEST_F(MechanismLogTest, SessionManagerErrorTextReachesTheLog) {
    ASSERT_TRUE(session.startPeer("/usr/bin/python3",
                                  {"-m", "dbusmock", dbus::sessionManager::kService, dbus::sessionManager::kPath,
                                   dbus::sessionManager::kInterface},
                                  dbus::sessionManager::kService));
    QDBusMessage added = session.call(
        dbus::sessionManager::kService, dbus::sessionManager::kPath, "org.freedesktop.DBus.Mock", "AddMethod",
        {"", "Inhibit", "susu", "u",
         "raise dbus.exceptions.DBusException('not now', name='org.gnome.SessionManager.GeneralError')"});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    CapturedLog log("dorvo.*.debug=true");
    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(id);
    EXPECT_TRUE(log.contains("session manager: Inhibit (flags 4) refused: error "
                             "org.gnome.SessionManager.GeneralError: not now"))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains("held through logind")) << log.text().toStdString();
}

// A hold lost to a service that went away, and the same assertion taken again by the next mechanism.
TEST_F(MechanismLogTest, LostHoldAndItsRetakeAreLogged) {
    ASSERT_TRUE(DesktopPeers::startPortal(session));
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    int lost = 0;

    CapturedLog log("dorvo.*.debug=true");
    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(id);
    auto observation = id.assertion->observeLost([&] { ++lost; });
    ASSERT_EQ(inhibitor.mechanism(*id.assertion), "portal");
    EXPECT_TRUE(log.contains("portal: Inhibit (flags 4) held by")) << log.text().toStdString();
    session.killPeers();
    ASSERT_TRUE(waitUntil([&] { return lost != 0; }));
    QString lostLine = QStringLiteral("assertion %1 lost: ").arg(inhibitor.number(*id.assertion));
    EXPECT_TRUE(log.contains(lostLine)) << log.text().toStdString();

    auto again = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(again);
    const std::uint32_t againNumber = inhibitor.number(*again.assertion);
    EXPECT_TRUE(log.contains(QStringLiteral("system assertion %1 held through logind").arg(againNumber)))
        << log.text().toStdString();
    again.assertion.reset();
    EXPECT_TRUE(log.contains(QStringLiteral("assertion %1 released").arg(againNumber))) << log.text().toStdString();
}

// Out of the box the log stays quiet: refusals, holds and losses say nothing unless the rules turn it on.
TEST_F(MechanismLogTest, NothingIsLoggedWithoutRules) {
    ASSERT_TRUE(DesktopPeers::startPortal(session, {"--mode", "refuse"}));
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    CapturedLog log("");
    {
        DesktopInhibitor inhibitor(session.connection(), system.connection());
        auto id = answered(inhibitor.createAssertion(kSystem, kReason));
        ASSERT_TRUE(id);
        EXPECT_FALSE(answered(inhibitor.createAssertion(AssertionType::PreventUserIdleDisplaySleep, kReason)));
        id.assertion.reset();
    }
    X11PointerEvents pointer(nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.text().toStdString();
}

// Which X11 mechanism moves the pointer and which one tells the idle times, and why the better one is not used.
TEST_F(MechanismLogTest, X11MechanismsAreNamed) {
    CapturedLog log("dorvo.*.debug=true");
    {
        X11PointerEvents pointer(nullptr);
        EXPECT_TRUE(log.contains("dorvo.x11: the pointer moves through XTEST")) << log.text().toStdString();
        EXPECT_TRUE(log.contains("dorvo.x11: idle times from XInput2")) << log.text().toStdString();
    }
    auto fallback = XInput2IdleTimes::screenSaverOnlyForTesting(nullptr);
    EXPECT_TRUE(log.contains("dorvo.x11: idle times from the MIT-SCREEN-SAVER counter, one for all input "
                             "(XInput2 not used)"))
        << log.text().toStdString();
}

// KWin offers its fake input only to the program its installed desktop entry names, and this test program has
// none: as on any session where nothing can move the pointer, there is no permission to ask for (a pointer-moving
// shift then works without nudging), the status says how to get nudges, and the log names no mechanism as the
// one in use (once it named the portal, which this session does not offer).
TEST_F(MechanismLogTest, KWinWithoutTheDesktopEntryOffersNoMechanismAndSaysHowToGetOne) {
    const char* kwin = std::getenv("DORVO_TEST_KWIN_DISPLAY");
    ASSERT_TRUE(kwin != nullptr && *kwin != '\0') << "DORVO_TEST_KWIN_DISPLAY is unset: run through scripts/test";
    CapturedLog log("dorvo.*.debug=true");
    WaylandBackends backends(session.connection(), kwin, "");
    EXPECT_FALSE(backends.hasPointerMechanism());
    EXPECT_FALSE(backends.accessibility().hasPointerMechanism());
    EXPECT_FALSE(backends.accessibility().isProcessTrusted());
    const MechanismStatus pointer = backends.pointerStatus();
    EXPECT_FALSE(pointer.available);
    EXPECT_NE(pointer.whyNot.find("Install Dorvo from its package"), std::string::npos) << pointer.whyNot;

    EXPECT_TRUE(log.contains("dorvo.wayland: pointer moves: no mechanism now")) << log.text().toStdString();
    EXPECT_TRUE(log.contains("pointer moves: not org_kde_kwin_fake_input: KWin lets Dorvo move the pointer only"))
        << log.text().toStdString();
    EXPECT_FALSE(log.contains("pointer moves through")) << log.text().toStdString();

    PlatformTexts texts;
    useWaylandSessionTexts(texts, backends.hasPointerMechanism(), pointer, backends.idleStatus(),
                           backends.frontmostStatus());
    EXPECT_NE(texts.pointerUnavailableStatus.find("Install Dorvo from its package"), std::string::npos)
        << texts.pointerUnavailableStatus;
    EXPECT_NE(texts.pointerUnavailableText.find("Install Dorvo from its package"), std::string::npos)
        << texts.pointerUnavailableText;
}

} // namespace
} // namespace dorvo
