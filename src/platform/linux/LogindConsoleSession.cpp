/*
 * Reports the login session's state from one of two sources, chosen afresh on each call: logind's
 * cached session properties while logind runs, otherwise the X server's screen saver. The
 * constructor sets up both watchers with this object as their parent, and skips the screen saver
 * one when there is no display.
 */
#include "platform/linux/LogindConsoleSession.h"

#include "platform/linux/DBusValues.h"
#include "platform/linux/LogindSession.h"
#include "platform/linux/X11ScreenSaverWatch.h"

#include <X11/Xlib.h>

namespace dorvo {

LogindConsoleSession::LogindConsoleSession(QDBusConnection system, Display* display, QString sessionId)
    : session_(new LogindSession(std::move(system), std::move(sessionId), this)) {
    if (display != nullptr) {
        screenSaver_ = new X11ScreenSaverWatch(DisplayString(display), this);
    }
}

LogindConsoleSession::~LogindConsoleSession() = default;

std::optional<ConsoleSessionInfo> LogindConsoleSession::currentSession() const {
    if (!session_->logindRunning()) {
        if (screenSaver_ == nullptr || !screenSaver_->connected()) {
            return std::nullopt;
        }
        return ConsoleSessionInfo{.onConsole = !screenSaver_->active(), .loginDone = true};
    }
    // With logind running, a session it doesn't know gives no answer; the screen saver is not
    // asked instead.
    if (!session_->found()) {
        return std::nullopt;
    }
    ConsoleSessionInfo info;
    const std::optional<bool> active = dbusValue<bool>(session_->value("Active"));
    const std::optional<QString> state = dbusValue<QString>(session_->value("State"));
    const std::optional<bool> remote = dbusValue<bool>(session_->value("Remote"));
    // If even one of the three can't be read, onConsole keeps its default. Active true and State
    // "active" with Remote true gives false.
    if (active && state && remote) {
        info.onConsole = *active && *state == QStringLiteral("active") && !*remote;
    }
    if (const std::optional<QString> sessionClass = dbusValue<QString>(session_->value("Class"))) {
        info.loginDone = *sessionClass == QStringLiteral("user");
    }
    return info;
}

} // namespace dorvo
