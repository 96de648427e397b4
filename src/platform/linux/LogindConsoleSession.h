#pragma once

#include "platform/ConsoleSession.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

typedef struct _XDisplay Display;

namespace dorvo {

class LogindSession;
class X11ScreenSaverWatch;

// This login session as logind reports it: on the console while it is Active, in State "active" and not Remote;
// logged in while its Class is "user" (not a greeter or lock screen). Without logind on the system bus (a bare X
// server, a container) the session is on the console and logged in while `display`'s X server can be reached and
// its screen saver is off; no display then means no session. `display` only names the X server: this opens a
// connection of its own. Every answer comes from a cache kept current by logind's and the X server's signals.
// Main thread only.
class LogindConsoleSession : public QObject, public ConsoleSession {
    Q_OBJECT
public:
    LogindConsoleSession(QDBusConnection system, Display* display,
                         QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"));
    ~LogindConsoleSession() override;

    std::optional<ConsoleSessionInfo> currentSession() const override;

private:
    LogindSession* session_;
    X11ScreenSaverWatch* screenSaver_ = nullptr;
};

} // namespace dorvo
