// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindConsoleSession.h"

#include "LogindFixture.h"
#include "platform/linux/dbus/DBusPropertyCache.h"

#include <QTimer>
#include <csignal>

namespace dorvo {
namespace {

using testing::waitUntil;

class LogindConsoleSessionTest : public testing::LogindFixture {};

// Whether logind has answered for the session (through the event loop, after the construction).
bool answered(const LogindConsoleSession& session) {
    return waitUntil([&] { return !session.stateUnknown(); });
}

TEST_F(LogindConsoleSessionTest, SessionPropertiesDecideInteractive) {
    struct Case {
        const char* name;
        QVariantMap properties;
        bool interactive;
    };
    const Case cases[] = {
        {"active local user session", {}, true},
        {"switched away", {{"Active", false}, {"State", "online"}}, false},
        {"active but closing", {{"State", "closing"}}, false},
        {"remote", {{"Remote", true}}, false},
        {"greeter", {{"Class", "greeter"}}, false},
        {"lock screen", {{"Class", "lock-screen"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.killPeers();
        startLogind();
        addSession("c1", true);
        if (!c.properties.isEmpty()) {
            updateSession("c1", c.properties);
        }
        LogindConsoleSession session(system.connection(), nullptr, "");
        ASSERT_TRUE(answered(session));
        EXPECT_EQ(consoleSessionIsInteractive(session), c.interactive);
    }
}

TEST_F(LogindConsoleSessionTest, ChangesArriveBySignal) {
    startLogind();
    addSession("c1", true);
    LogindConsoleSession session(system.connection(), nullptr, "");
    ASSERT_TRUE(answered(session));
    ASSERT_TRUE(consoleSessionIsInteractive(session));

    updateSession("c1", {{"Active", false}, {"State", "online"}});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
    updateSession("c1", {{"Active", true}, {"State", "active"}});
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
}

TEST_F(LogindConsoleSessionTest, SessionFoundByIdWhenNotByProcess) {
    startLogind(false); // this logind has no GetSessionByPID
    addSession("c1", false);
    addSession("c2", true);
    LogindConsoleSession byId(system.connection(), nullptr, "c2");
    LogindConsoleSession inactive(system.connection(), nullptr, "c1");
    LogindConsoleSession none(system.connection(), nullptr, "");
    ASSERT_TRUE(answered(byId) && answered(inactive) && answered(none));
    EXPECT_TRUE(consoleSessionIsInteractive(byId));
    EXPECT_FALSE(consoleSessionIsInteractive(inactive));
    // No id and no session of ours: no session, not interactive.
    EXPECT_EQ(none.currentSession(), std::nullopt);
}

TEST_F(LogindConsoleSessionTest, WithoutLogindTheXScreenSaverDecides) {
    LogindConsoleSession noDisplay(system.connection(), nullptr, "");
    EXPECT_EQ(noDisplay.currentSession(), std::nullopt);

    ASSERT_TRUE(xScreenSaver()->connected()) << "needs the test run's X server";
    LogindConsoleSession session(system.connection(), xScreenSaver(), "");
    EXPECT_TRUE(consoleSessionIsInteractive(session));
    xset({"s", "activate"});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
    xset({"s", "reset"});
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
}

TEST_F(LogindConsoleSessionTest, RestartedLogindIsAskedAgain) {
    startLogind();
    addSession("c1", true);
    ASSERT_TRUE(xScreenSaver()->connected());
    LogindConsoleSession session(system.connection(), xScreenSaver(), "");
    ASSERT_TRUE(answered(session));
    ASSERT_TRUE(consoleSessionIsInteractive(session));

    // logind stops: the X fallback (screen saver off) answers meanwhile.
    system.killPeers();
    ASSERT_TRUE(system.waitForName(kLogin1, false));
    xset({"s", "activate"});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
    xset({"s", "reset"});

    // It comes back, our session now switched away: that is what counts, whatever the screen saver says.
    ASSERT_TRUE(system.startTemplate(qEnvironmentVariable("DORVO_SOURCE_DIR") + "/tests/peers/logind_session.py",
                                     kLogin1, R"({"Active": false})"));
    EXPECT_TRUE(waitUntil([&] {
        auto info = session.currentSession();
        return info && info->onConsole == false && info->loginDone == true;
    }));
    updateSession("c1", {{"Active", true}, {"State", "active"}});
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
}

// logind is on the bus but answers nothing for a while (starting up, or busy), longer than every look-up waits.
// Nothing waits for it: the construction returns at once and the event loop keeps turning (a timer of the test's
// own fires while logind is still stopped), the session's state is unknown meanwhile (no session reported, which the
// engine takes as no news), and it is looked up again later, so it is found once logind answers: not "no session"
// for the whole run.
TEST_F(LogindConsoleSessionTest, SlowLogindAtStartIsAskedAgain) {
    startLogind();
    addSession("c1", true);
    system.signalPeers(SIGSTOP);
    LogindConsoleSession session(system.connection(), nullptr, "c1");
    int changes = 0;
    auto observation = session.observeChanges([&changes] { ++changes; });
    bool fired = false;
    bool unknownWhenFired = false;
    QTimer::singleShot(50, [&] {
        fired = true;
        unknownWhenFired = session.stateUnknown() && !session.currentSession();
    });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_TRUE(unknownWhenFired);
    // Past the look-up's own wait: still unknown, never "no session" as an answer.
    waitUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_TRUE(session.stateUnknown());
    EXPECT_EQ(session.currentSession(), std::nullopt);
    EXPECT_EQ(changes, 0);
    system.signalPeers(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
    EXPECT_FALSE(session.stateUnknown());
    EXPECT_EQ(changes, 1);
    // From then on, signals keep it current as usual.
    updateSession("c1", {{"Active", false}, {"State", "online"}});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
}

// logind restarts and its successor owns the name but answers nothing for 2 s, longer than every look-up waits.
// From the old logind's exit until the new one has answered, the session's state is unknown: the session is as
// last reported (interactive here), never "no session". A new logind that answers that the session is not there
// ends it.
TEST_F(LogindConsoleSessionTest, RestartIsUnknownUntilTheNewLogindAnswers) {
    struct Case {
        const char* name;
        QString peer; // the new logind: our template with its parameters, or dbusmock's own (no session)
        QString parameters;
        bool interactiveAfter;
    };
    const QString ours = qEnvironmentVariable("DORVO_SOURCE_DIR") + "/tests/peers/logind_session.py";
    const Case cases[] = {
        {"the new logind stalls, then answers", ours, R"({"StallMs": 2000})", true},
        {"the new logind has no session of ours", "logind", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.killPeers();
        ASSERT_TRUE(system.startTemplate(ours, kLogin1));
        LogindConsoleSession session(system.connection(), nullptr, "");
        ASSERT_TRUE(answered(session));
        ASSERT_TRUE(consoleSessionIsInteractive(session));

        bool everEnded = false;
        auto sample = [&] {
            const bool unknown = session.stateUnknown();
            everEnded = everEnded || (unknown && !consoleSessionIsInteractive(session));
            return unknown;
        };
        system.killPeers();
        ASSERT_TRUE(waitUntil(sample));
        ASSERT_TRUE(system.startTemplate(c.peer, kLogin1, c.parameters));
        EXPECT_TRUE(waitUntil([&] { return !sample(); }));
        EXPECT_FALSE(everEnded) << "the session ended while logind restarted";
        EXPECT_EQ(consoleSessionIsInteractive(session), c.interactiveAfter);
        EXPECT_EQ(session.currentSession().has_value(), c.interactiveAfter);
    }
}

// The object's first GetAll went unanswered; a PropertiesChanged from it carries only what changed. Its values are
// kept, but the cache is ready only once the whole set is read: when the read that the signal causes goes
// unanswered too, the cache says so (its owner reads again later) rather than passing for complete.
TEST_F(LogindConsoleSessionTest, PropertiesChangedAloneLeavesTheCacheUnreadyUntilTheWholeSetIsRead) {
    startLogind();
    addSession("c1", true);
    const QString path = "/org/freedesktop/login1/session/c1";
    DBusPropertyCache cache(system.connection(), kLogin1, "org.freedesktop.login1.Session");
    int failures = 0;
    int answeredFailures = 0;
    QObject::connect(&cache, &DBusPropertyCache::readFailed, [&](bool answered) {
        ++failures;
        answeredFailures += answered ? 1 : 0;
    });
    system.signalPeers(SIGSTOP);
    cache.follow(path);
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    system.signalPeers(SIGCONT);
    EXPECT_FALSE(cache.ready());
    EXPECT_TRUE(cache.answered());

    // One property changes, and logind is busy again at once: the read the signal causes goes unanswered.
    updateSession("c1", {{"Active", false}});
    system.signalPeers(SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return failures == 2; }));
    EXPECT_FALSE(cache.ready());
    EXPECT_FALSE(cache.complete());
    EXPECT_EQ(cache.value("Active"), QVariant(false));
    EXPECT_FALSE(cache.value("Class").isValid());
    system.signalPeers(SIGCONT);

    // What the owner does after a failure: read again. The whole set arrives.
    cache.follow(path);
    ASSERT_TRUE(waitUntil([&] { return cache.complete(); }));
    EXPECT_EQ(cache.value("Active"), QVariant(false));
    EXPECT_EQ(cache.value("Class"), QVariant("user"));
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(answeredFailures, 0);

    // An object that is not there is an answer, not silence.
    cache.follow("/org/freedesktop/login1/session/gone");
    ASSERT_TRUE(waitUntil([&] { return failures == 3; }));
    EXPECT_EQ(answeredFailures, 1);
}

} // namespace
} // namespace dorvo
