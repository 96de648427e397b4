// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindConsoleSession.h"

#include "platform/linux/dbus/DBusValues.h"
#include "platform/linux/dbus/LogindSession.h"
#include "platform/linux/dbus/ScreenSaverState.h"

namespace dorvo {

LogindConsoleSession::LogindConsoleSession(QDBusConnection system, ScreenSaverState* screenSaver, QString sessionId)
    : session_(new LogindSession(std::move(system), std::move(sessionId), this)), screenSaver_(screenSaver) {}

LogindConsoleSession::~LogindConsoleSession() = default;

std::optional<ConsoleSessionInfo> LogindConsoleSession::currentSession() const {
    if (session_->stateUnknown()) {
        // logind restarts: the session is as logind last reported it, unless the display's own screen saver has
        // come on meanwhile.
        std::optional<ConsoleSessionInfo> info = reported();
        if (info->onConsole == true && screenSaver_ != nullptr && screenSaver_->connected() && screenSaver_->active()) {
            info->onConsole = false;
        }
        return info;
    }
    if (!session_->logindRunning()) {
        if (screenSaver_ == nullptr || !screenSaver_->connected()) {
            return std::nullopt;
        }
        return ConsoleSessionInfo{.onConsole = !screenSaver_->active(), .loginDone = true};
    }
    if (!session_->found()) {
        return std::nullopt;
    }
    return reported();
}

bool LogindConsoleSession::stateUnknown() const {
    return session_->stateUnknown();
}

std::optional<ConsoleSessionInfo> LogindConsoleSession::reported() const {
    ConsoleSessionInfo info;
    const std::optional<bool> active = dbusValue<bool>(session_->value("Active"));
    const std::optional<QString> state = dbusValue<QString>(session_->value("State"));
    const std::optional<bool> remote = dbusValue<bool>(session_->value("Remote"));
    if (active && state && remote) {
        info.onConsole = *active && *state == QStringLiteral("active") && !*remote;
    }
    if (const std::optional<QString> sessionClass = dbusValue<QString>(session_->value("Class"))) {
        info.loginDone = *sessionClass == QStringLiteral("user");
    }
    return info;
}

} // namespace dorvo
