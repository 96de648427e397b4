/*
 * Checks how sleep and display holds are taken, named and released, by running DesktopInhibitor
 * against imitation desktop services on private D-Bus buses. The portal, the session manager and
 * the screen saver sit on the session bus, logind on the system bus. A test starts the services it
 * needs before it makes the inhibitor, then compares the returned id and mechanism name with what
 * the services recorded. Effects that reach a service in its own time, such as a release, are
 * polled with waitUntil. Further tests cover the order of preference, a refusal, a service that
 * hangs and a desktop with no service at all.
 */
#include "platform/linux/DesktopInhibitor.h"

#include "platform/linux/DBusService.h"
#include "support/qt/DesktopPeers.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::DesktopPeers;
using testing::PrivateBus;
using testing::waitUntil;

constexpr const char* kReason = "Dorvo's active shift";
constexpr auto kSystem = AssertionType::PreventUserIdleSystemSleep;
constexpr auto kDisplay = AssertionType::PreventUserIdleDisplaySleep;

// GoogleTest builds a new fixture for each test, so both buses start without services or recorded
// events and tests can compare absolute counts. An inhibitor local to a test body is destroyed
// before the fixture, so its buses are still there when it lets go of its holds.
class DesktopInhibitorTest : public ::testing::Test {
protected:
    // Counts the locks held right now, so it falls after a release; seen() counts recorded events,
    // which stay after the hold has ended.
    std::size_t logindHolds() { return DesktopPeers::logindInhibitors(system).size(); }
    std::size_t seen(const QString& peer, const QString& event) {
        return DesktopPeers::events(session, peer, event).size();
    }

    PrivateBus session{PrivateBus::Type::Session};
    PrivateBus system{PrivateBus::Type::System};
};

TEST_F(DesktopInhibitorTest, LogindLockIsHeldUntilReleasedAndUntilTheInhibitorGoes) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    // Held by pointer so that the test can destroy the inhibitor midway and watch what happens to
    // its locks.
    auto inhibitor = std::make_unique<DesktopInhibitor>(session.connection(), system.connection());

    auto first = inhibitor->createAssertion(kSystem, kReason);
    ASSERT_TRUE(first);
    EXPECT_EQ(inhibitor->mechanism(*first), "logind");
    auto held = DesktopPeers::logindInhibitors(system);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].what, "sleep:idle");
    EXPECT_EQ(held[0].who, "Dorvo");
    EXPECT_EQ(held[0].why, kReason);
    EXPECT_EQ(held[0].mode, "block");

    // The lock ends only when every copy of its descriptor is closed, the one in the reply message included.
    inhibitor->releaseAssertion(*first);
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
    inhibitor->releaseAssertion(*first); // already released: ignored
    inhibitor->releaseAssertion(12345);  // never issued: ignored

    auto second = inhibitor->createAssertion(kSystem, kReason);
    auto third = inhibitor->createAssertion(kSystem, kReason);
    ASSERT_TRUE(second && third);
    EXPECT_NE(*second, *third);
    // An id is not handed out again after its release, so a late second release of the first
    // cannot end a newer hold.
    EXPECT_NE(*second, *first);
    EXPECT_EQ(logindHolds(), 2u);
    // Neither lock has been released by id, so the count can reach 0 only through the inhibitor's
    // destruction.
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
    // A system hold is sent as 4 and a display hold as 8 | 4 = 12, so the display hold includes
    // the flag of the system hold.
    for (auto [type, flags] : {Case{kSystem, 4}, Case{kDisplay, 8 | 4}}) {
        SCOPED_TRACE(flags);
        // Both passes use the same bus, so counts are relative: `before` is 0 in the first pass
        // and 1 in the second. Each pass closes its hold, so at this point there are as many close
        // events as inhibit events, and `before` serves for both checks below.
        std::size_t before = seen("portal", "inhibit");
        auto id = inhibitor.createAssertion(type, kReason);
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id), "portal");
        ASSERT_TRUE(waitUntil([&] { return seen("portal", "inhibit") == before + 1; }));
        QJsonObject taken = DesktopPeers::events(session, "portal", "inhibit").back();
        EXPECT_EQ(taken["flags"].toInt(), flags);
        EXPECT_EQ(taken["reason"].toString(), kReason);
        EXPECT_EQ(taken["window"].toString(), "");
        // Still the old count: the hold stays open until it is released.
        EXPECT_EQ(seen("portal", "close"), before);

        inhibitor.releaseAssertion(*id);
        ASSERT_TRUE(waitUntil([&] { return seen("portal", "close") == before + 1; }));
        // The handle has to match, because a close event alone would not show that this hold was
        // the one closed.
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
        auto id = inhibitor.createAssertion(type, kReason);
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id), "session manager");
        QJsonObject taken = DesktopPeers::events(session, "session-manager", "inhibit").back();
        EXPECT_EQ(taken["flags"].toInt(), flags);
        EXPECT_EQ(taken["reason"].toString(), kReason);
        EXPECT_EQ(taken["app_id"].toString(), "app.dorvo.Dorvo");
        EXPECT_EQ(taken["toplevel_xid"].toInt(), 0);

        inhibitor.releaseAssertion(*id);
        // Waits for this hold's cookie and not just for an event: in the second pass the first
        // pass's uninhibit is already recorded and would end the wait too early. The empty check
        // comes first because back() needs an element.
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

    auto systemOnly = inhibitor.createAssertion(kSystem, kReason);
    ASSERT_TRUE(systemOnly);
    EXPECT_EQ(inhibitor.mechanism(*systemOnly), "logind");
    // A system hold leaves the screen saver alone; only the display hold below involves it.
    EXPECT_EQ(seen("screen-saver", "inhibit"), 0u);
    inhibitor.releaseAssertion(*systemOnly);
    // The first lock has to be gone before the display hold is taken, or the count of 1 below
    // could not be put down to that hold.
    ASSERT_TRUE(waitUntil([&] { return logindHolds() == 0; }));

    auto display = inhibitor.createAssertion(kDisplay, kReason);
    ASSERT_TRUE(display);
    EXPECT_EQ(inhibitor.mechanism(*display), "logind and screen saver");
    EXPECT_EQ(logindHolds(), 1u);
    auto taken = DesktopPeers::events(session, "screen-saver", "inhibit");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["application"].toString(), "Dorvo");
    EXPECT_EQ(taken[0]["reason"].toString(), kReason);

    inhibitor.releaseAssertion(*display);
    // The two releases go to different services on different buses and may arrive in either order,
    // so one wait covers both.
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0 && seen("screen-saver", "uninhibit") == 1; }));
    EXPECT_EQ(DesktopPeers::events(session, "screen-saver", "uninhibit")[0]["cookie"], taken[0]["cookie"]);
}

// logind is present but no screen saver is, so a display hold could be met only by half. It is
// refused as a whole instead of being reported as held.
TEST_F(DesktopInhibitorTest, DisplayIsRefusedWhenOnlyTheSystemCanBeHeld) {
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());
    EXPECT_FALSE(inhibitor.createAssertion(kDisplay, kReason));
    // The system lock taken on the way is not left behind.
    EXPECT_TRUE(waitUntil([&] { return logindHolds() == 0; }));
}

TEST_F(DesktopInhibitorTest, UsesTheFirstMechanismPresentInOrder) {
    struct Case {
        bool portal, sessionManager, logind;
        const char* expected;
    };
    // The expected name is that of the first service present in the order portal, session manager,
    // logind. The third case leaves a gap in the middle, and the last has logind alone.
    for (auto [portal, sessionManager, logind, expected] : {
             Case{true, true, true, "portal"},
             Case{false, true, true, "session manager"},
             Case{true, false, true, "portal"},
             Case{false, false, true, "logind"},
         }) {
        SCOPED_TRACE(expected);
        // Each case gets its own buses, because services started for an earlier case would still
        // be present on the fixture's.
        PrivateBus caseSession(PrivateBus::Type::Session);
        PrivateBus caseSystem(PrivateBus::Type::System);
        // The right side of || runs only if the case wants the service, so an absent one is
        // neither started nor counted as a failure.
        ASSERT_TRUE(!portal || DesktopPeers::startPortal(caseSession));
        ASSERT_TRUE(!sessionManager || DesktopPeers::startSessionManager(caseSession));
        ASSERT_TRUE(!logind || DesktopPeers::startLogind(caseSystem));
        DesktopInhibitor inhibitor(caseSession.connection(), caseSystem.connection());

        auto id = inhibitor.createAssertion(kSystem, kReason);
        ASSERT_TRUE(id);
        EXPECT_EQ(inhibitor.mechanism(*id), expected);
        if (portal) {
            EXPECT_TRUE(waitUntil([&] { return !DesktopPeers::events(caseSession, "portal", "inhibit").empty(); }));
        }
        // The mechanisms after the one used are not asked.
        EXPECT_EQ(DesktopPeers::events(caseSession, "session-manager", "inhibit").size(),
                  !portal && sessionManager ? 1u : 0u);
        // Over the four cases the session manager is asked 0, 1, 0 and 0 times, and logind holds
        // 0, 0, 0 and 1 locks.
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
    // Adds an Inhibit method to the mock by its D-Bus signatures, susu in (string, uint32, string,
    // uint32) and u out, with Python code to run on each call. The code raises, so the caller gets
    // an error reply where it expects a cookie.
    QDBusMessage added =
        session.call("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.freedesktop.DBus.Mock", "AddMethod",
                     {"", "Inhibit", "susu", "u",
                      "raise dbus.exceptions.DBusException('not now', name='org.gnome.SessionManager.GeneralError')"});
    // Without the method the call would fail as unknown, and the test would pass without having
    // tried a refusal.
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    auto id = inhibitor.createAssertion(kSystem, kReason);
    ASSERT_TRUE(id);
    EXPECT_EQ(inhibitor.mechanism(*id), "logind");
    EXPECT_EQ(logindHolds(), 1u);
}

TEST_F(DesktopInhibitorTest, ServiceThatDoesNotAnswerCostsOnlyTheTimeout) {
    // A portal that takes its name but answers Inhibit only after five seconds.
    ASSERT_TRUE(session.startPeer("/usr/bin/python3",
                                  {"-m", "dbusmock", "org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit"},
                                  "org.freedesktop.portal.Desktop"));
    // The mock sleeps for 5 seconds inside the call and only then returns the object path in
    // `ret`. Its bus name is owned all the while, so the portal looks present.
    QDBusMessage added =
        session.call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Mock",
                     "AddMethod", {"", "Inhibit", "sua{sv}", "o", "import time; time.sleep(5); ret = '/x'"});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    ASSERT_TRUE(DesktopPeers::startLogind(system));
    DesktopInhibitor inhibitor(session.connection(), system.connection());

    // Started after the services and the inhibitor are ready, so the time measured is that of
    // createAssertion() alone, including the fallback to logind.
    QElapsedTimer timer;
    timer.start();
    auto id = inhibitor.createAssertion(kSystem, kReason);
    qint64 waited = timer.elapsed();
    ASSERT_TRUE(id);
    EXPECT_EQ(inhibitor.mechanism(*id), "logind");
    // Waiting for the answer would take at least 5000 ms, so staying under 2000 shows that the
    // call was given up, with room for a slow machine.
    EXPECT_LT(waited, 2000) << "a hung service is waited for kDBusTimeoutMs, not until it answers";
}

TEST_F(DesktopInhibitorTest, NothingPresentIsAbsentWithoutAskingAnyService) {
    // Watch every method call on both buses.
    QString log = session.folder() + "/monitor.log";
    std::vector<std::unique_ptr<QProcess>> monitors;
    for (PrivateBus* bus : {&session, &system}) {
        auto monitor = std::make_unique<QProcess>();
        // Both monitors append to one log, so a single read covers both buses and neither start
        // wipes the other's output.
        monitor->setStandardOutputFile(log, QIODevice::Append);
        monitor->start("dbus-monitor", {"--address", bus->address(), "type='method_call'"});
        ASSERT_TRUE(monitor->waitForStarted());
        monitors.push_back(std::move(monitor));
    }
    // A log that cannot be opened yet reads as empty, so the waits below simply try again.
    auto monitored = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The bus takes a client's name away when it turns into a monitor, and dbus-monitor prints
    // that as NameLost. Two of them mean that both buses are being watched; a call made earlier
    // could be missed.
    ASSERT_TRUE(waitUntil([&] { return monitored().count("member=NameLost") == 2; }));

    DesktopInhibitor inhibitor(session.connection(), system.connection());
    EXPECT_FALSE(inhibitor.createAssertion(kSystem, kReason));
    EXPECT_FALSE(inhibitor.createAssertion(kDisplay, kReason));
    // A call of our own after them marks the end of what they sent.
    session.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    // The log is written with a delay, so a missing Inhibit on the session bus means something
    // only once this later call has shown up.
    ASSERT_TRUE(waitUntil([&] { return monitored().contains("member=GetId"); }));
    // Shows that the log did catch name lookups, so the absence of Inhibit below is not just the
    // result of an empty log.
    EXPECT_TRUE(monitored().contains("member=NameHasOwner"));
    EXPECT_FALSE(monitored().contains("member=Inhibit")) << monitored().toStdString();
    for (auto& monitor : monitors) {
        // dbus-monitor runs until it is stopped; waiting after the kill lets each process end
        // before its QProcess is destroyed.
        monitor->kill();
        monitor->waitForFinished();
    }
}

} // namespace
} // namespace dorvo
