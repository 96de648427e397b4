// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindSystemEvents.h"

#include "LogindFixture.h"

#include <csignal>
#include <map>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

// Counts every event of a SystemEvents for as long as it lives.
class EventCounter {
public:
    explicit EventCounter(SystemEvents& events) {
        for (SystemEvent event : {SystemEvent::WillSleep, SystemEvent::ScreensDidSleep,
                                  SystemEvent::SessionDidResignActive, SystemEvent::ScreenIsLocked}) {
            // The handler captures this, so a counter must stay where it was built. Dropping the
            // Subscription that observe() hands back ends the calls.
            subscriptions_.push_back(events.observe(event, [this, event] { ++counts[event]; }));
        }
    }
    // The counts as {WillSleep, ScreensDidSleep, SessionDidResignActive, ScreenIsLocked}.
    std::vector<int> all() {
        // operator[] adds a missing event with 0, so an event that never came reads as 0; this is
        // also why all() is not const.
        return {counts[SystemEvent::WillSleep], counts[SystemEvent::ScreensDidSleep],
                counts[SystemEvent::SessionDidResignActive], counts[SystemEvent::ScreenIsLocked]};
    }
    std::map<SystemEvent, int> counts;

private:
    // Declared after counts and so destroyed before it: no handler can reach the map once it is
    // gone.
    std::vector<std::unique_ptr<Subscription>> subscriptions_;
};

class LogindSystemEventsTest : public testing::LogindFixture {
protected:
    // logind answers for the session through the event loop; changes count from its answer on.
    static void answered(const LogindSystemEvents& events) {
        // A failed ASSERT here returns from this helper alone; the calling test is marked as
        // failed but runs on.
        ASSERT_TRUE(waitUntil([&] { return events.sessionKnownForTesting(); }));
    }
    // Lets any stray second delivery arrive before the counts are compared.
    static void settle() {
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    PrivateBus session{PrivateBus::Type::Session};
    // Compared with the whole list from inhibitors(), so a second lock held at the same time fails
    // a test just as a missing one does.
    const QStringList kDelayLock{"sleep:Dorvo:delay"};
};

TEST_F(LogindSystemEventsTest, SleepRunsTheHandlersUnderADelayLockTakenAgainOnResume) {
    startLogind();
    addSession("c1", true);
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    answered(events);
    // The lock must be seen as taken first; otherwise the empty list expected after the handlers
    // could just mean that it had not been taken yet.
    ASSERT_TRUE(waitUntil([&] { return inhibitors() == kDelayLock; }));

    bool heldDuringHandler = false;
    // The lock is looked at from inside the handler, because it is let go once the handlers have
    // run and a later look would miss it.
    auto probe =
        events.observe(SystemEvent::WillSleep, [&] { heldDuringHandler = events.holdsSleepDelayForTesting(); });
    EventCounter counter(events);
    emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::WillSleep] == 1; }));
    EXPECT_TRUE(heldDuringHandler);
    // Released once the handlers ran, so the system can go to sleep.
    EXPECT_TRUE(waitUntil([&] { return inhibitors().isEmpty(); }));

    // false means the system is back from sleep. It must bring the lock back without counting as
    // another WillSleep, which the final count of 1 checks.
    emitPrepareForSleep(false);
    EXPECT_TRUE(waitUntil([&] { return inhibitors() == kDelayLock; }));
    settle();
    EXPECT_EQ(counter.all(), (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(LogindSystemEventsTest, UserSwitchIsReportedOncePerSwitch) {
    startLogind();
    addSession("c1", true);
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    answered(events);
    EventCounter counter(events);

    // logind changes Active and State in two steps: one switch.
    updateSession("c1", {{"Active", false}});
    // The wait below may already end after the first step; an extra report for this second one
    // shows up at the latest in the settled total, as 3 in place of 2.
    updateSession("c1", {{"State", "online"}});
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::SessionDidResignActive] == 1; }));
    updateSession("c1", {{"Active", true}, {"State", "active"}}); // back: nothing reports that
    // Both properties change at once this time. The session had to become active in between, since
    // a switch is reported on leaving the active state.
    updateSession("c1", {{"Active", false}, {"State", "online"}});
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::SessionDidResignActive] == 2; }));
    settle();
    EXPECT_EQ(counter.all(), (std::vector<int>{0, 0, 2, 0}));
}

// Four sources feed one event: logind's LockedHint property and its Lock signal, and the screen
// savers under the GNOME and the freedesktop name. Waiting for each total before the next step
// ties every increase to its own source.
TEST_F(LogindSystemEventsTest, LockIsReportedFromEachSource) {
    startLogind();
    addSession("c1", true);
    ASSERT_TRUE(session.startTemplate("gnome_screensaver", "org.gnome.ScreenSaver"));
    ASSERT_TRUE(session.startPeer("/usr/bin/python3",
                                  {"-m", "dbusmock", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver"},
                                  "org.freedesktop.ScreenSaver"));
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    answered(events);
    EventCounter counter(events);
    auto locks = [&] { return counter.counts[SystemEvent::ScreenIsLocked]; };

    updateSession("c1", {{"LockedHint", true}});
    ASSERT_TRUE(waitUntil([&] { return locks() == 1; }));
    // The hint going back to false must not count, and with it cleared the second lock can come
    // from the Lock signal alone.
    updateSession("c1", {{"LockedHint", false}});
    mock("/org/freedesktop/login1/session/c1", "EmitSignal",
         {"org.freedesktop.login1.Session", "Lock", "", QVariantList{}});
    ASSERT_TRUE(waitUntil([&] { return locks() == 2; }));

    QDBusMessage reply =
        session.call("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "SetActive", {true});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return locks() == 3; }));
    // Turning off is no lock.
    session.call("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "SetActive", {false});

    // This peer is a bare mock with no lock state of its own, so the test sends its ActiveChanged
    // signal directly.
    reply = session.call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kMock, "EmitSignal",
                         {"org.freedesktop.ScreenSaver", "ActiveChanged", "b", QVariantList{true}});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return locks() == 4; }));
    settle();
    EXPECT_EQ(counter.all(), (std::vector<int>{0, 0, 0, 4}));
}

TEST_F(LogindSystemEventsTest, DisplaySleepFromTheXScreenSaver) {
    ASSERT_TRUE(xScreenSaver()->connected()) << "needs the test run's X server";
    // This test starts no logind, so answered() relies on the session question being settled
    // without one too.
    LogindSystemEvents events(system.connection(), session.connection(), xScreenSaver(), "");
    answered(events);
    EventCounter counter(events);
    xset({"s", "activate"});
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::ScreensDidSleep] == 1; }));
    xset({"s", "reset"});
    settle();
    EXPECT_EQ(counter.all(), (std::vector<int>{0, 1, 0, 0}));
}

TEST_F(LogindSystemEventsTest, AnEndedSubscriptionHearsNothing) {
    startLogind();
    addSession("c1", true);
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    answered(events);
    int calls = 0;
    std::unique_ptr<Subscription> first;
    // A handler that ends its own subscription while the event is delivered.
    first = events.observe(SystemEvent::WillSleep, [&] {
        // The count goes up before the reset, so the handler touches nothing it captured after its
        // own subscription has ended.
        ++calls;
        first.reset();
    });
    // Also shows that the remaining handlers are still served when one leaves during delivery. Its
    // count of 2 proves that the second sleep arrived while calls stayed at 1.
    EventCounter counter(events);
    emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::WillSleep] == 1; }));
    emitPrepareForSleep(false);
    emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::WillSleep] == 2; }));
    EXPECT_EQ(calls, 1);
}

// logind answers nothing for a while after we start (longer than the lock request waits): the delay lock is asked
// for again later, so sleep still waits for the pause; the lock granted too late is not kept as a second one.
TEST_F(LogindSystemEventsTest, SlowLogindAtStartGetsTheDelayLockLater) {
    startLogind();
    addSession("c1", true);
    // A stopped process keeps its bus name, so requests to it stay unanswered and do not fail at
    // once as they would with no logind.
    system.signalPeers(SIGSTOP);
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    settle(); // past the lock request's wait
    EXPECT_FALSE(events.holdsSleepDelayForTesting());
    system.signalPeers(SIGCONT);
    // Both sides must agree: the object holds a lock and logind lists exactly one. A late grant
    // kept beside the new one would make two entries.
    EXPECT_TRUE(waitUntil([&] { return events.holdsSleepDelayForTesting() && inhibitors() == kDelayLock; }));

    EventCounter counter(events);
    emitPrepareForSleep(true);
    EXPECT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::WillSleep] == 1 && inhibitors().isEmpty(); }));
}

TEST_F(LogindSystemEventsTest, RestartedLogindGetsTheDelayLockAndTheSessionAgain) {
    startLogind();
    addSession("c1", true);
    LogindSystemEvents events(system.connection(), session.connection(), nullptr, "");
    answered(events);
    EventCounter counter(events);
    ASSERT_TRUE(waitUntil([&] { return inhibitors() == kDelayLock; }));

    system.killPeers();
    ASSERT_TRUE(system.waitForName(kLogin1, false));
    ASSERT_TRUE(
        system.startTemplate(qEnvironmentVariable("DORVO_SOURCE_DIR") + "/tests/peers/logind_session.py", kLogin1));
    EXPECT_TRUE(waitUntil([&] { return inhibitors() == kDelayLock; }));
    // Finding the session again is no event; its next switch is.
    ASSERT_TRUE(waitUntil([&] { return peerLogCount(system, "GetAll /org/freedesktop/login1/session/c1") > 0; }));
    // Sent after c1 has been read: a change made earlier would be part of that first answer and
    // not a switch.
    updateSession("c1", {{"Active", false}, {"State", "online"}});
    ASSERT_TRUE(waitUntil([&] { return counter.counts[SystemEvent::SessionDidResignActive] == 1; }));
    settle();
    EXPECT_EQ(counter.all(), (std::vector<int>{0, 0, 1, 0}));
}

} // namespace
} // namespace dorvo
