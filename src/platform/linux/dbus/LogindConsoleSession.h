// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ConsoleSession.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace dorvo {

class LogindSession;
class ScreenSaverState;

// This login session as logind reports it: on the console while it is Active, in State "active" and not Remote;
// logged in while its Class is "user" (not a greeter or lock screen). Without logind on the system bus (a bare X
// server, a container) the session is on the console and logged in while the display server's screen saver
// (`screenSaver`) can be reached and is off; without one there is then no session. Every answer comes from a
// cache kept current by logind's signals and the screen saver's. Until logind has answered for the session, and
// while it restarts, the session's state is unknown: the session is as logind last reported it (none before its
// first answer; the screen saver coming on still takes it off the console). Main thread only.
class LogindConsoleSession : public QObject, public ConsoleSession {
    Q_OBJECT
public:
    // `screenSaver` (may be null) must outlive this object.
    LogindConsoleSession(QDBusConnection system, ScreenSaverState* screenSaver,
                         QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"));
    ~LogindConsoleSession() override;

    std::optional<ConsoleSessionInfo> currentSession() const override;
    bool stateUnknown() const override;
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override;

private:
    // The session from logind's properties (the last logind's while the state is unknown).
    std::optional<ConsoleSessionInfo> reported() const;

    LogindSession* session_;
    ScreenSaverState* screenSaver_;
};

} // namespace dorvo
