/*
 * Checks when consoleSessionIsInteractive says yes for a LogindConsoleSession, which gets its
 * answer from a logind peer on the test's system bus or, without logind, from the X server's
 * screen saver. Peers and sessions are set up before the object is built, because it reads its
 * first answer in the constructor. Later changes reach it asynchronously, so the tests poll for
 * them with waitUntil instead of checking once.
 */
#include "platform/linux/LogindConsoleSession.h"

#include "LogindFixture.h"

namespace dorvo {
namespace {

using testing::waitUntil;

class LogindConsoleSessionTest : public testing::LogindFixture {};

TEST_F(LogindConsoleSessionTest, SessionPropertiesDecideInteractive) {
    struct Case {
        const char* name;
        // Laid over the session that addSession makes; an empty map leaves that session as it is.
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
        // Each case gets a new logind, so a property set by one case, such as Remote, can't decide
        // the next.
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
    // Both sessions exist in the same logind and only the id passed in differs, so the opposite
    // answers for c2 and c1 show that the id picks the session.
    LogindConsoleSession byId(system.connection(), nullptr, "c2");
    EXPECT_TRUE(consoleSessionIsInteractive(byId));
    LogindConsoleSession inactive(system.connection(), nullptr, "c1");
    EXPECT_FALSE(consoleSessionIsInteractive(inactive));
    // No id and no session of ours: no session, not interactive.
    LogindConsoleSession none(system.connection(), nullptr, "");
    EXPECT_EQ(none.currentSession(), std::nullopt);
}

TEST_F(LogindConsoleSessionTest, WithoutLogindTheXScreenSaverDecides) {
    // With neither logind nor a display there is nothing to ask, so the result is empty.
    LogindConsoleSession noDisplay(system.connection(), nullptr, "");
    EXPECT_EQ(noDisplay.currentSession(), std::nullopt);

    ASSERT_NE(xDisplay(), nullptr) << "needs the test run's X server";
    LogindConsoleSession session(system.connection(), xDisplay(), "");
    EXPECT_TRUE(consoleSessionIsInteractive(session));
    xset({"s", "activate"});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
    xset({"s", "reset"});
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
}

TEST_F(LogindConsoleSessionTest, RestartedLogindIsAskedAgain) {
    startLogind();
    addSession("c1", true);
    ASSERT_NE(xDisplay(), nullptr);
    LogindConsoleSession session(system.connection(), xDisplay(), "");
    ASSERT_TRUE(consoleSessionIsInteractive(session));

    // logind stops: the X fallback (screen saver off) answers meanwhile.
    system.killPeers();
    // The saver must not be touched until the name has left the bus, or logind could still be the
    // one answering.
    ASSERT_TRUE(system.waitForName(kLogin1, false));
    xset({"s", "activate"});
    EXPECT_TRUE(waitUntil([&] { return !consoleSessionIsInteractive(session); }));
    xset({"s", "reset"});

    // It comes back, our session now switched away: that is what counts, whatever the screen saver says.
    ASSERT_TRUE(system.startTemplate(qEnvironmentVariable("DORVO_SOURCE_DIR") + "/tests/peers/logind_session.py",
                                     kLogin1, R"({"Active": false})"));
    // "Not interactive" alone would also fit a missing session or an active screen saver. Looking
    // at the fields proves that a session was found, logged in but off the console.
    EXPECT_TRUE(waitUntil([&] {
        auto info = session.currentSession();
        return info && info->onConsole == false && info->loginDone == true;
    }));
    // The same object must also follow changes from the new logind process, beyond reading its
    // state once.
    updateSession("c1", {{"Active", true}, {"State", "active"}});
    EXPECT_TRUE(waitUntil([&] { return consoleSessionIsInteractive(session); }));
}

} // namespace
} // namespace dorvo
