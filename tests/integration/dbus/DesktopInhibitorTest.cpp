// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DesktopInhibitor.h"

#include "engine/AwakeAssertions.h"
#include "platform/linux/dbus/DBusService.h"
#include "support/qt/AssertionAnswer.h"
#include "support/qt/DesktopPeers.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

namespace dorvo {
namespace {

using testing::answered;
using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

constexpr const char* kReason = "Dorvo's active shift";
constexpr auto kSystem = AssertionType::PreventUserIdleSystemSleep;
constexpr auto kDisplay = AssertionType::PreventUserIdleDisplaySleep;

// The pipes this process has open, by their identity ("pipe:[inode]").
std::set<std::string> openPipes() {
    std::set<std::string> pipes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("pipe:")) {
            pipes.insert(target);
        }
    }
    return pipes;
}

class DesktopInhibitorTest : public ::testing::Test {
protected:
    std::size_t logindHolds() { return DesktopPeers::logindInhibitors(system).size(); }
    std::size_t seen(const QString& peer, const QString& event) {
        return DesktopPeers::events(session, peer, event).size();
    }

    PrivateBus session{PrivateBus::Type::Session};
    PrivateBus system{PrivateBus::Type::System};
};

TEST_F(DesktopInhibitorTest, LogindLockIsHeldUntilReleasedAndUntilTheInhibitorGoes) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    auto inhibitor = std::make_unique<DesktopInhibitor>(session.connection(), system.connection());

    auto first = answered(inhibitor->createAssertion(kSystem, kReason));
    ASSERT_TRUE(first);
    const std::uint32_t firstNumber = inhibitor->number(*first.assertion);
    EXPECT_EQ(inhibitor->mechanism(*first.assertion), "logind");
    auto held = DesktopPeers::logindInhibitors(system);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].what, "sleep:idle");
    EXPECT_EQ(held[0].who, "Dorvo");
    EXPECT_EQ(held[0].why, kReason);
    EXPECT_EQ(held[0].mode, "block");

    // The lock ends only when every copy of its descriptor is closed, the one in the reply message included.
    first.assertion.reset();
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));

    auto second = answered(inhibitor->createAssertion(kSystem, kReason));
    auto third = answered(inhibitor->createAssertion(kSystem, kReason));
    ASSERT_TRUE(second && third);
    EXPECT_NE(inhibitor->number(*second.assertion), inhibitor->number(*third.assertion));
    EXPECT_NE(inhibitor->number(*second.assertion), firstNumber);
    EXPECT_EQ(logindHolds(), 2u);
    inhibitor.reset();
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
}

TEST_F(DesktopInhibitorTest, PortalHoldCarriesTheFlagsAndReasonAndClosesOnRelease) {
    ASSERT_TRUE(DesktopPeers::startPortal(session));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    struct Case {
        AssertionType type;
        int flags;
    };
    for (auto [type, flags] : {Case{kSystem, 4}, Case{kDisplay, 8 | 4}}) {
        SCOPED_TRACE(flags);
        std::size_t before = seen("portal", "inhibit");
        auto id = answered(inhibitor.createAssertion(type, kReason));
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id.assertion), "portal");
        ASSERT_TRUE(waitUntil([&] { return seen("portal", "inhibit") == before + 1; }));
        QJsonObject taken = DesktopPeers::events(session, "portal", "inhibit").back();
        EXPECT_EQ(taken["flags"].toInt(), flags);
        EXPECT_EQ(taken["reason"].toString(), kReason);
        EXPECT_EQ(taken["window"].toString(), "");
        EXPECT_EQ(seen("portal", "close"), before);

        id.assertion.reset();
        ASSERT_TRUE(waitUntil([&] { return seen("portal", "close") == before + 1; }));
        EXPECT_EQ(DesktopPeers::events(session, "portal", "close").back()["handle"], taken["handle"]);
    }
}

TEST_F(DesktopInhibitorTest, SessionManagerHoldCarriesTheFlagsAndIsUninhibitedOnRelease) {
    ASSERT_TRUE(DesktopPeers::startSessionManager(session));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    struct Case {
        AssertionType type;
        int flags;
    };
    for (auto [type, flags] : {Case{kSystem, 4}, Case{kDisplay, 8 | 4}}) {
        SCOPED_TRACE(flags);
        auto id = answered(inhibitor.createAssertion(type, kReason));
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id.assertion), "session manager");
        QJsonObject taken = DesktopPeers::events(session, "session-manager", "inhibit").back();
        EXPECT_EQ(taken["flags"].toInt(), flags);
        EXPECT_EQ(taken["reason"].toString(), kReason);
        EXPECT_EQ(taken["app_id"].toString(), "app.dorvo.Dorvo");
        EXPECT_EQ(taken["toplevel_xid"].toInt(), 0);

        id.assertion.reset();
        ASSERT_TRUE(waitUntil([&] {
            auto released = DesktopPeers::events(session, "session-manager", "uninhibit");
            return !released.empty() && released.back()["cookie"] == taken["cookie"];
        }));
        EXPECT_TRUE(DesktopPeers::events(session, "session-manager", "uninhibit").back()["known"].toBool());
    }
}

TEST_F(DesktopInhibitorTest, DisplayThroughLogindAlsoHoldsTheScreenSaverAndReleasesBoth) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    ASSERT_TRUE(DesktopPeers::startScreenSaver(session));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    auto systemOnly = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(systemOnly);
    EXPECT_EQ(inhibitor.mechanism(*systemOnly.assertion), "logind");
    EXPECT_EQ(seen("screen-saver", "inhibit"), 0u);
    systemOnly.assertion.reset();
    ASSERT_TRUE(waitUntil([&] { return logindHolds() == 0; }));

    auto display = answered(inhibitor.createAssertion(kDisplay, kReason));
    ASSERT_TRUE(display);
    EXPECT_EQ(inhibitor.mechanism(*display.assertion), "logind and screen saver");
    EXPECT_EQ(logindHolds(), 1u);
    auto taken = DesktopPeers::events(session, "screen-saver", "inhibit");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["application"].toString(), "Dorvo");
    EXPECT_EQ(taken[0]["reason"].toString(), kReason);

    display.assertion.reset();
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0 && seen("screen-saver", "uninhibit") == 1; }));
    EXPECT_EQ(DesktopPeers::events(session, "screen-saver", "uninhibit")[0]["cookie"], taken[0]["cookie"]);
}

TEST_F(DesktopInhibitorTest, DisplayIsRefusedWhenOnlyTheSystemCanBeHeld) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    AssertionOutcome refused = answered(inhibitor.createAssertion(kDisplay, kReason));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.refusal.find("logind holds only the system"), std::string::npos) << refused.refusal;
    // The system lock taken on the way is not left behind.
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
}

TEST_F(DesktopInhibitorTest, UsesTheFirstMechanismPresentInOrder) {
    struct Case {
        bool portal, sessionManager, logind;
        const char* expected;
    };
    for (auto [portal, sessionManager, logind, expected] : {
             Case{true, true, true, "portal"},
             Case{false, true, true, "session manager"},
             Case{true, false, true, "portal"},
             Case{false, false, true, "logind"},
         }) {
        SCOPED_TRACE(expected);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        // On GNOME the portal's backend passes the hold on to the session manager, which then confirms it.
        ASSERT_TRUE(!sessionManager || DesktopPeers::startSessionManager(caseSession));
        ASSERT_TRUE(!portal || DesktopPeers::startPortal(caseSession, sessionManager ? QStringList{"--desktop", "gnome"}
                                                                                     : QStringList{}));
        ASSERT_TRUE(!logind || DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        auto id = answered(inhibitor.createAssertion(kSystem, kReason));
        ASSERT_TRUE(id);
        EXPECT_TRUE(waitUntil([&] { return inhibitor.mechanism(*id.assertion) == expected; }))
            << inhibitor.mechanism(*id.assertion).toStdString();
        if (portal) {
            EXPECT_TRUE(waitUntil([&] { return !DesktopPeers::events(caseSession, "portal", "inhibit").empty(); }));
        }
        // The mechanisms after the one used are not asked (by us: the portal's backend may pass its hold on).
        const QString us = caseSession.connection().baseService();
        auto oursOnly = [&](const std::vector<QJsonObject>& events) {
            return std::ranges::count_if(events, [&](const QJsonObject& e) { return e["sender"].toString() == us; });
        };
        EXPECT_EQ(oursOnly(DesktopPeers::events(caseSession, "session-manager", "inhibit")),
                  !portal && sessionManager ? 1 : 0);
        if (logind) {
            EXPECT_EQ(DesktopPeers::logindInhibitors(caseSystem).size(), !portal && !sessionManager ? 1u : 0u);
        }
    }
}

TEST_F(DesktopInhibitorTest, RefusedMechanismPassesToTheNext) {
    // A session manager that answers every Inhibit with an error.
    ASSERT_TRUE(session.startPeer(
        "/usr/bin/python3",
        {"-m", "dbusmock", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"},
        "org.gnome.SessionManager"));
    QDBusMessage added =
        session.call("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.freedesktop.DBus.Mock", "AddMethod",
                     {"", "Inhibit", "susu", "u",
                      "raise dbus.exceptions.DBusException('not now', name='org.gnome.SessionManager.GeneralError')"});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(id);
    EXPECT_EQ(inhibitor.mechanism(*id.assertion), "logind");
    EXPECT_EQ(logindHolds(), 1u);
}

TEST_F(DesktopInhibitorTest, ServiceThatDoesNotAnswerCostsOnlyTheTimeout) {
    // A portal that takes its name but answers Inhibit only after five seconds.
    ASSERT_TRUE(session.startPeer("/usr/bin/python3",
                                  {"-m", "dbusmock", "org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit"},
                                  "org.freedesktop.portal.Desktop"));
    QDBusMessage added =
        session.call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Mock",
                     "AddMethod", {"", "Inhibit", "sua{sv}", "o", "import time; time.sleep(5); ret = '/x'"});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    QElapsedTimer timer;
    timer.start();
    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    qint64 waited = timer.elapsed();
    ASSERT_TRUE(id);
    EXPECT_EQ(inhibitor.mechanism(*id.assertion), "logind");
    EXPECT_LT(waited, 2000) << "a hung service is waited for kDBusTimeoutMs, not until it answers";
}

TEST_F(DesktopInhibitorTest, NothingPresentIsAbsentWithoutAskingAnyService) {
    // Watch every method call on both buses.
    QString log = session.folder() + "/monitor.log";
    std::vector<std::unique_ptr<QProcess>> monitors;
    for (PrivateBus* bus : {&session, &system}) {
        auto monitor = std::make_unique<QProcess>();
        monitor->setStandardOutputFile(log, QIODevice::Append);
        monitor->start("dbus-monitor", {"--address", bus->address(), "type='method_call'"});
        ASSERT_TRUE(monitor->waitForStarted());
        monitors.push_back(std::move(monitor));
    }
    auto monitored = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return monitored().count("member=NameLost") == 2; }));

    DesktopInhibitor inhibitor(session.connection(), system.connection());
    // Refused at once: there is no answer to wait for.
    AssertionOutcome refused = inhibitor.createAssertion(kSystem, kReason);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.refusal, "no mechanism holds it");
    EXPECT_FALSE(inhibitor.createAssertion(kDisplay, kReason));
    // A call of our own after them marks the end of what they sent.
    session.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    ASSERT_TRUE(waitUntil([&] { return monitored().contains("member=GetId"); }));
    EXPECT_TRUE(monitored().contains("member=NameHasOwner"));
    EXPECT_FALSE(monitored().contains("member=Inhibit")) << monitored().toStdString();
    for (auto& monitor : monitors) {
        monitor->kill();
        monitor->waitForFinished();
    }
}

// The portal answers Inhibit with a handle at once; its backend's verdict comes later as the request's Response.
// Only Response 0 is a hold. A refusal, or no verdict within the wait, passes to the next mechanism, and the
// request is closed, so the backend holds nothing for us even when it agrees after we gave up.
TEST_F(DesktopInhibitorTest, PortalHoldCountsOnlyWhenItsBackendAgrees) {
    struct Case {
        const char* name;
        QStringList backend;
        const char* expected;
    };
    const Case cases[] = {
        {"agrees at once", {}, "portal"},
        {"agrees after 300 ms", {"--delay-ms", "300"}, "portal"},
        {"refuses with an error (Response 2)", {"--mode", "refuse"}, "logind"},
        {"refuses after 300 ms", {"--mode", "refuse", "--delay-ms", "300"}, "logind"},
        {"never answers", {"--mode", "silent"}, "logind"},
        {"agrees only after we gave up", {"--delay-ms", "2500"}, "logind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(DesktopPeers::startPortal(caseSession, c.backend));
        ASSERT_TRUE(DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        auto id = answered(inhibitor.createAssertion(kSystem, kReason));
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id.assertion), c.expected);
        bool portal = std::string_view(c.expected) == "portal";
        EXPECT_EQ(DesktopPeers::logindInhibitors(caseSystem).size(), portal ? 0u : 1u);
        // The backend was asked every time; it keeps a hold only when the portal one is ours.
        ASSERT_TRUE(waitUntil([&] { return DesktopPeers::events(caseSession, "portal", "inhibit").size() == 1; }));
        if (portal) {
            EXPECT_EQ(DesktopPeers::held(caseSession, "portal").size(), 1u);
        } else {
            // A late agreement included: the request was closed, and stays closed once the backend answers.
            EXPECT_TRUE(waitUntil([&] { return DesktopPeers::held(caseSession, "portal").isEmpty(); }));
        }
        id.assertion.reset();
        EXPECT_TRUE(waitUntil([&] {
            return DesktopPeers::held(caseSession, "portal").isEmpty() &&
                   DesktopPeers::logindInhibitors(caseSystem).empty();
        }));
    }
}

// A session manager or screen saver may answer after we stopped waiting and still register the hold. Nobody keeps
// that cookie, so it is given back the moment it arrives: once Dorvo lets go, the peer holds nothing for it.
// The portal's backend says yes, but the desktop's own power manager is asked too: its word decides. A power manager
// that does not know the hold (the backend answered before it refused, or it restarted) makes the assertion pass to
// the next mechanism as for a refusal, with the portal's request closed only once the next one holds; until then
// and after it, the hold never passes for the portal's. Later assertions skip the portal while nothing changed
// hands. A power manager that confirms the hold leaves it with the portal.
TEST_F(DesktopInhibitorTest, PortalHoldCountsWhenTheDesktopAgrees) {
    struct Case {
        const char* name;
        QStringList backend;                           // the portal backend's options
        std::function<bool(PrivateBus&)> startDesktop; // the power manager to ask
        const char* desktopPeer;                       // its log
        const char* asked;                             // the event it logs when asked ("" when logged as a hold)
        const char* expected;                          // the mechanism that holds in the end
        AssertionType type = kSystem;
    };
    auto gnome = [](PrivateBus& s) { return DesktopPeers::startSessionManager(s); };
    auto kde = [](PrivateBus& s) { return DesktopPeers::startPowerDevil(s); };
    auto older = [](PrivateBus& s) { return DesktopPeers::startPowerDevil(s, {"--no-policy-agent"}); };
    const Case cases[] = {
        {"GNOME's session manager holds it", {"--desktop", "gnome"}, gnome, "session-manager", "", "portal"},
        {"GNOME's session manager has no such hold", {}, gnome, "session-manager", "", "session manager"},
        // The display: the session manager is asked for each of the two flags.
        {"GNOME's session manager holds the display",
         {"--desktop", "gnome"},
         gnome,
         "session-manager",
         "",
         "portal",
         kDisplay},
        {"GNOME's session manager has no display hold", {}, gnome, "session-manager", "", "session manager", kDisplay},
        {"PowerDevil lists it", {"--desktop", "kde"}, kde, "power-devil", "list", "portal"},
        {"PowerDevil does not list it", {}, kde, "power-devil", "list", "logind"},
        {"a power manager whose HasInhibit says no", {}, older, "power-devil", "has", "logind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(c.startDesktop(caseSession));
        ASSERT_TRUE(DesktopPeers::startPortal(caseSession, c.backend));
        ASSERT_TRUE(DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());
        const bool agrees = QString(c.expected) == "portal";

        auto id = answered(inhibitor.createAssertion(c.type, kReason));
        ASSERT_TRUE(id);
        int lost = 0;
        auto observation = id.assertion->observeLost([&] { ++lost; });
        bool passedForPortal = false;
        EXPECT_TRUE(waitUntil([&] {
            const QString now = inhibitor.mechanism(*id.assertion);
            passedForPortal = passedForPortal || now == "portal";
            return now == c.expected;
        })) << inhibitor.mechanism(*id.assertion).toStdString();
        if (*c.asked) {
            EXPECT_FALSE(DesktopPeers::events(caseSession, c.desktopPeer, c.asked).empty()) << "the desktop was asked";
        }
        EXPECT_EQ(lost, 0);
        if (agrees) {
            EXPECT_EQ(DesktopPeers::held(caseSession, "portal").size(), 1u);
            continue;
        }
        EXPECT_FALSE(passedForPortal) << "the hold passed for the portal's while the desktop did not confirm it";
        // The next mechanism holds; the portal's request is closed.
        EXPECT_TRUE(waitUntil([&] { return DesktopPeers::held(caseSession, "portal").isEmpty(); }));
        EXPECT_EQ(DesktopPeers::events(caseSession, "portal", "close").size(), 1u);
        const std::size_t nextHolds = QString(c.expected) == "logind"
                                          ? DesktopPeers::logindInhibitors(caseSystem).size()
                                          : DesktopPeers::held(caseSession, c.desktopPeer).size();
        EXPECT_EQ(nextHolds, 1u);

        // The next assertion goes to the next mechanism at once, without asking the portal.
        auto second = answered(inhibitor.createAssertion(c.type, kReason));
        ASSERT_TRUE(second);
        EXPECT_EQ(inhibitor.mechanism(*second.assertion), c.expected);
        EXPECT_EQ(DesktopPeers::events(caseSession, "portal", "inhibit").size(), 1u);
    }
}

TEST_F(DesktopInhibitorTest, LateCookieIsGivenBackAtOnce) {
    struct Case {
        const char* peer;
        AssertionType type;
        std::function<bool(PrivateBus&)> start;
        bool granted; // whether the assertion is held at all (by logind)
    };
    const QStringList slow{"--delay-ms", "400"};
    const Case cases[] = {
        {"session-manager", kSystem, [&](PrivateBus& bus) { return DesktopPeers::startSessionManager(bus, slow); },
         true},
        // The display needs the screen saver beside logind: without its cookie in time, nothing is held.
        {"screen-saver", kDisplay, [&](PrivateBus& bus) { return DesktopPeers::startScreenSaver(bus, slow); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(c.start(caseSession));
        ASSERT_TRUE(DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        auto id = answered(inhibitor.createAssertion(c.type, kReason));
        ASSERT_EQ(static_cast<bool>(id), c.granted);
        if (id) {
            EXPECT_EQ(inhibitor.mechanism(*id.assertion), "logind");
        }
        ASSERT_TRUE(waitUntil([&] { return !DesktopPeers::events(caseSession, c.peer, "uninhibit").empty(); }));
        ASSERT_EQ(DesktopPeers::events(caseSession, c.peer, "inhibit").size(), 1u);
        auto givenBack = DesktopPeers::events(caseSession, c.peer, "uninhibit");
        ASSERT_EQ(givenBack.size(), 1u);
        EXPECT_TRUE(givenBack[0]["known"].toBool());
        EXPECT_EQ(givenBack[0]["cookie"], DesktopPeers::events(caseSession, c.peer, "inhibit")[0]["cookie"]);
        EXPECT_TRUE(DesktopPeers::held(caseSession, c.peer).isEmpty());

        if (id) {
            id.assertion.reset();
        }
        EXPECT_TRUE(waitUntil([&] { return DesktopPeers::logindInhibitors(caseSystem).empty(); }));
        EXPECT_TRUE(DesktopPeers::held(caseSession, c.peer).isEmpty());
    }
}

// The assertion goes while its mechanism has yet to answer (the shift ended at once). Whatever the answer grants
// then is given back as it arrives: no service is left holding for Dorvo.
TEST_F(DesktopInhibitorTest, AssertionDestroyedWhilePendingLeavesNothingHeld) {
    struct Case {
        const char* peer; // whose holds are counted ("" for logind)
        AssertionType type;
        std::function<bool(PrivateBus& session, PrivateBus& system)> start;
        bool stopLogind;         // logind is stopped for a moment instead of answering slowly
        bool afterAsked = false; // the assertion goes once the peer was asked (the screen saver only after logind)
    };
    const QStringList slow{"--delay-ms", "100"};
    auto logind = [](PrivateBus&, PrivateBus& y) { return DesktopPeers::startLogind(y); };
    const Case cases[] = {
        {"session-manager", kSystem,
         [&](PrivateBus& s, PrivateBus&) { return DesktopPeers::startSessionManager(s, slow); }, false},
        {"screen-saver", kDisplay,
         [&](PrivateBus& s, PrivateBus& y) {
             return DesktopPeers::startScreenSaver(s, {"--delay-ms", "200"}) && logind(s, y);
         },
         false, true},
        {"portal", kSystem,
         [&](PrivateBus& s, PrivateBus&) {
             return DesktopPeers::startPortal(s, {"--delay-ms", "100"});
         },
         false},
        {"", kSystem, logind, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.peer ? c.peer : "logind");
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(c.start(caseSession, caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        if (c.stopLogind) {
            caseSystem.signalPeers(SIGSTOP);
        }
        AssertionOutcome id = inhibitor.createAssertion(c.type, kReason);
        ASSERT_TRUE(id.pending());
        int answers = 0;
        auto observation = id.assertion->observeAnswer([&](const std::string&) { ++answers; });
        if (c.afterAsked) {
            ASSERT_TRUE(waitUntil([&] { return !DesktopPeers::events(caseSession, c.peer, "inhibit").empty(); }));
        }
        id.assertion.reset();
        if (c.stopLogind) {
            caseSystem.signalPeers(SIGCONT);
        }
        if (*c.peer) {
            // The peer was asked, and holds nothing once its answer was seen.
            EXPECT_TRUE(waitUntil([&] {
                return !DesktopPeers::events(caseSession, c.peer, "inhibit").empty() &&
                       DesktopPeers::held(caseSession, c.peer).isEmpty();
            }));
            // Let a hold granted to nobody show, if it would.
            waitUntil([] { return false; }, std::chrono::milliseconds(500));
            EXPECT_TRUE(DesktopPeers::held(caseSession, c.peer).isEmpty());
        } else {
            // The mock lists a lock until every copy of its descriptor is closed.
            waitUntil([] { return false; }, std::chrono::milliseconds(500));
        }
        if (serviceHasOwner(caseSystem.connection(), "org.freedesktop.login1")) {
            EXPECT_TRUE(waitUntil([&] { return DesktopPeers::logindInhibitors(caseSystem).empty(); }));
        }
        EXPECT_EQ(answers, 0);
    }
}

// The portal answers only after we stopped waiting (here: stopped for a moment, as a busy one is). Its request did
// not exist yet when we gave up; it is closed once the late answer names it, so the backend is not left holding.
TEST_F(DesktopInhibitorTest, LatePortalRequestIsClosedWhenItAppears) {
    ASSERT_TRUE(DesktopPeers::startPortal(session));
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    session.signalPeers(SIGSTOP);
    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    session.signalPeers(SIGCONT);
    ASSERT_TRUE(id);
    EXPECT_EQ(inhibitor.mechanism(*id.assertion), "logind");
    ASSERT_TRUE(waitUntil([&] { return seen("portal", "inhibit") == 1 && seen("portal", "close") == 1; }));
    EXPECT_TRUE(DesktopPeers::held(session, "portal").isEmpty());
    id.assertion.reset();
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
}

// logind grants the lock only after we stopped waiting: the descriptor arrives in a reply nobody waits for, and
// closing it with that reply ends the lock (the mock lists a lock until every copy of its descriptor is closed).
TEST_F(DesktopInhibitorTest, LateLogindLockIsClosedOnArrival) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    system.signalPeers(SIGSTOP);
    EXPECT_FALSE(answered(inhibitor.createAssertion(kSystem, kReason)));
    system.signalPeers(SIGCONT);
    // Asked on the same connection, so answered after the late Inhibit.
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
}

// A service restart (a desktop update, a crash) ends the holds it granted. Each such loss reaches the holder of
// the assertion, which takes it again: the same mechanism once the service is back. A logind lock is a descriptor
// that outlives logind's restart: nothing is lost, nothing is taken twice.
TEST_F(DesktopInhibitorTest, RestartOfTheHoldingServiceLosesTheHoldAndItIsTakenAgain) {
    struct Case {
        const char* name;
        bool display;
        const char* mechanism;
        const char* peer;                                    // whose holds are counted ("" for logind)
        std::function<bool(PrivateBus&, PrivateBus&)> start; // session, system
        std::function<bool(PrivateBus&, PrivateBus&)> restart;
        bool lost;
    };
    auto startPortal = [](PrivateBus& s, PrivateBus&) { return DesktopPeers::startPortal(s); };
    auto startSessionManager = [](PrivateBus& s, PrivateBus&) { return DesktopPeers::startSessionManager(s); };
    auto startLogindAndSaver = [](PrivateBus& s, PrivateBus& y) {
        return DesktopPeers::startLogind(y) && DesktopPeers::startScreenSaver(s);
    };
    auto startLogind = [](PrivateBus&, PrivateBus& y) { return DesktopPeers::startLogind(y); };
    const Case cases[] = {
        {"portal and its backend", false, "portal", "portal", startPortal,
         [](PrivateBus& s, PrivateBus&) {
             s.killPeers();
             return DesktopPeers::startPortal(s);
         },
         true},
        {"the portal's backend alone", false, "portal", "portal", startPortal,
         [](PrivateBus& s, PrivateBus&) {
             // The portal stays; the new backend owns the name the portal calls.
             return s.killPeer("org.freedesktop.impl.portal.desktop.test") &&
                    s.startPeer(
                        "/usr/bin/python3",
                        {DesktopPeers::peersFolder() + "/inhibit_portal_backend.py", s.folder() + "/portal.jsonl"},
                        "org.freedesktop.impl.portal.desktop.test");
         },
         true},
        {"session manager", false, "session manager", "session-manager", startSessionManager,
         [](PrivateBus& s, PrivateBus&) {
             s.killPeers();
             return DesktopPeers::startSessionManager(s);
         },
         true},
        {"screen saver", true, "logind and screen saver", "screen-saver", startLogindAndSaver,
         [](PrivateBus& s, PrivateBus&) {
             s.killPeers();
             return DesktopPeers::startScreenSaver(s);
         },
         true},
        {"PowerDevil behind the portal", false, "portal", "portal",
         [](PrivateBus& s, PrivateBus&) {
             return DesktopPeers::startPowerDevil(s) && DesktopPeers::startPortal(s, {"--desktop", "kde"});
         },
         [](PrivateBus& s, PrivateBus&) {
             // PowerDevil restarts and forgets every inhibition; the portal and its backend stay.
             return s.killPeer(dbus::powerDevil::kAgentService) && DesktopPeers::startPowerDevil(s);
         },
         true},
        {"logind", false, "logind", "", startLogind,
         [](PrivateBus&, PrivateBus& y) {
             y.killPeers();
             return DesktopPeers::startLogind(y);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        ASSERT_TRUE(c.start(caseSession, caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());
        AwakeAssertions assertions(inhibitor);
        int losses = 0;
        assertions.setLostHandler([&] { ++losses; });

        const std::set<std::string> pipesBefore = openPipes();
        ASSERT_TRUE(assertions.set(true, Mode::QuietKeepAwake, c.display));
        ASSERT_TRUE(waitUntil([&] { return !assertions.pending(); }));
        ASSERT_EQ(assertions.count(), 1);
        EXPECT_TRUE(waitUntil([&] { return inhibitor.mechanism(*assertions.held()) == c.mechanism; }))
            << inhibitor.mechanism(*assertions.held()).toStdString();
        std::size_t askedBefore = *c.peer ? DesktopPeers::events(caseSession, c.peer, "inhibit").size() : 0;
        // A logind lock is the pipe logind handed us: the one that opened with the hold.
        const std::set<std::string> pipesHeld = openPipes();
        std::set<std::string> lock;
        std::ranges::set_difference(pipesHeld, pipesBefore, std::inserter(lock, lock.end()));

        ASSERT_TRUE(c.restart(caseSession, caseSystem));
        if (!c.lost) {
            // Let a loss, if one were reported, arrive: the watchers' signals come through the event loop.
            waitUntil([&] { return losses > 0; }, std::chrono::seconds(2));
            EXPECT_EQ(losses, 0);
            EXPECT_EQ(assertions.count(), 1);
            EXPECT_EQ(inhibitor.mechanism(*assertions.held()), c.mechanism);
            EXPECT_TRUE(assertions.set(true, Mode::QuietKeepAwake, c.display));
            // The real logind keeps a lock across its restart for as long as our copy of the descriptor is open;
            // the restarted mock knows nothing of it, so the lock's own descriptor tells whether it was kept.
            ASSERT_EQ(lock.size(), 1u) << "the logind lock was not found among the open pipes";
            const std::set<std::string> after = openPipes();
            EXPECT_TRUE(after.contains(*lock.begin())) << "the lock was closed by the restart";
            EXPECT_TRUE(DesktopPeers::logindInhibitors(caseSystem).empty()) << "the lock is not taken twice";
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return losses == 1; }));
        EXPECT_EQ(assertions.count(), 0);
        EXPECT_EQ(assertions.configuration(), std::nullopt);
        // The old cookie was not handed to the new service, where its number may be another client's hold.
        EXPECT_TRUE(DesktopPeers::events(caseSession, c.peer, "uninhibit").empty());

        // What the engine does on a loss: bring the assertion in line again.
        ASSERT_TRUE(assertions.set(true, Mode::QuietKeepAwake, c.display));
        ASSERT_TRUE(waitUntil([&] { return !assertions.pending(); }));
        ASSERT_EQ(assertions.count(), 1);
        // After a restart the desktop is asked again, and confirms the new hold.
        EXPECT_TRUE(waitUntil([&] { return inhibitor.mechanism(*assertions.held()) == c.mechanism; }))
            << inhibitor.mechanism(*assertions.held()).toStdString();
        EXPECT_EQ(DesktopPeers::events(caseSession, c.peer, "inhibit").size(), askedBefore + 1);
        EXPECT_EQ(DesktopPeers::held(caseSession, c.peer).size(), 1u);
        EXPECT_EQ(losses, 1);

        assertions.release();
        bool logind = serviceHasOwner(caseSystem.connection(), "org.freedesktop.login1");
        EXPECT_TRUE(waitUntil([&] {
            return DesktopPeers::held(caseSession, c.peer).isEmpty() &&
                   (!logind || DesktopPeers::logindInhibitors(caseSystem).empty());
        }));
    }
}

// The holding service goes away for good: the loss is reported and the next mechanism takes over.
TEST_F(DesktopInhibitorTest, PortalGoneForGoodPassesTheHoldToTheNextMechanism) {
    ASSERT_TRUE(DesktopPeers::startPortal(session));
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    std::vector<const PowerAssertion*> lost;

    auto id = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(id);
    auto observation = id.assertion->observeLost([&, held = id.assertion.get()] { lost.push_back(held); });
    ASSERT_EQ(inhibitor.mechanism(*id.assertion), "portal");
    session.killPeers();
    ASSERT_TRUE(waitUntil([&] { return !lost.empty(); }));
    EXPECT_EQ(lost, std::vector<const PowerAssertion*>{id.assertion.get()});
    EXPECT_EQ(inhibitor.mechanism(*id.assertion), "");

    auto again = answered(inhibitor.createAssertion(kSystem, kReason));
    ASSERT_TRUE(again);
    EXPECT_EQ(inhibitor.mechanism(*again.assertion), "logind");
    EXPECT_EQ(logindHolds(), 1u);
    id.assertion.reset(); // already lost: releases nothing
    EXPECT_EQ(logindHolds(), 1u);
}

} // namespace
} // namespace dorvo
