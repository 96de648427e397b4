#include "platform/linux/dbus/LogindConsoleSession.h"

#include "LogindFixture.h"
#include "platform/linux/dbus/DBusPropertyCache.h"

#include <csignal>

namespace dorvo {
namespace {

using testing::waitUntil;

class LogindConsoleSessionTest : public testing::LogindFixture {};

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
        // Read at construction: the first answer is already logind's.
        LogindConsoleSession session(system.connection(), nullptr, "");
        EXPECT_EQ(consoleSessionIsInteractive(session), c.interactive);
    }
}

TEST_F(LogindConsoleSessionTest, ChangesArriveBySignal) {
    startLogind();
    addSession("c1", true);
    LogindConsoleSession session(system.connection(), nullptr, "");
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
    EXPECT_TRUE(consoleSessionIsInteractive(byId));
    LogindConsoleSession inactive(system.connection(), nullptr, "c1");
    EXPECT_FALSE(consoleSessionIsInteractive(inactive));
    // No id and no session of ours: no session, not interactive.
    LogindConsoleSession none(system.connection(), nullptr, "");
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
// The session is looked up again later, so it is found once logind answers: not "no session" for the whole run.
TEST_F(LogindConsoleSessionTest, SlowLogindAtStartIsAskedAgain) {
    startLogind();
    addSession("c1", true);
    system.signalPeers(SIGSTOP);
    LogindConsoleSession session(system.connection(), nullptr, "c1");
    EXPECT_EQ(session.currentSession(), std::nullopt);
    system.signalPeers(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
    // From then on, signals keep it current as usual.
    updateSession("c1", {{"Active", false}, {"State", "online"}});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
}

// The object's first GetAll went unanswered; a PropertiesChanged from it shows it is there: the cache is ready at
// once, with what the signal carried, and reads the rest.
TEST_F(LogindConsoleSessionTest, PropertiesChangedMakesAnUnansweredCacheReady) {
    startLogind();
    addSession("c1", true);
    DBusPropertyCache cache(system.connection(), kLogin1, "org.freedesktop.login1.Session");
    int failures = 0;
    QObject::connect(&cache, &DBusPropertyCache::readFailed, [&] { ++failures; });
    system.signalPeers(SIGSTOP);
    cache.follow("/org/freedesktop/login1/session/c1", true);
    system.signalPeers(SIGCONT);
    EXPECT_FALSE(cache.ready());
    EXPECT_EQ(failures, 1);

    updateSession("c1", {{"Active", false}});
    ASSERT_TRUE(waitUntil([&] { return cache.ready(); }));
    EXPECT_EQ(cache.value("Active"), QVariant(false));
    EXPECT_TRUE(waitUntil([&] { return cache.value("Class") == QVariant("user"); }));
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace dorvo
