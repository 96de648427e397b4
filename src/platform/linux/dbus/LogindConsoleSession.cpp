// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindConsoleSession.h"

#include "platform/linux/dbus/DBusValues.h"
#include "platform/linux/dbus/LogindSession.h"
#include "platform/linux/dbus/ScreenSaverState.h"

#include <memory>

namespace dorvo {

// Answers whether this login session is on the console and logged in, choosing the source afresh
// at each query. While logind's state is unknown the last reported properties serve, corrected by
// the screen saver; without logind the screen saver alone decides; otherwise logind's current
// properties do. Change notifications rerun the same query whenever the logind session object
// signals, and pass on only a different result.
LogindConsoleSession::LogindConsoleSession(QDBusConnection system, ScreenSaverState* screenSaver, QString sessionId)
    : session_(new LogindSession(std::move(system), std::move(sessionId), this)), screenSaver_(screenSaver) {}

LogindConsoleSession::~LogindConsoleSession() = default;

std::optional<ConsoleSessionInfo> LogindConsoleSession::currentSession() const {
    if (session_->stateUnknown()) {
        // logind has not answered yet, or restarts: the session is as logind last reported it (none before its
        // first answer), unless the display's own screen saver has come on meanwhile.
        if (!session_->reported()) {
            return std::nullopt;
        }
        std::optional<ConsoleSessionInfo> info = reported();
        // The screen saver can only turn a yes into a no here; when it is off, that does not put
        // the session back on the console.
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
    // logind runs and has no session for us, so there is none: the screen saver is not consulted
    // as a substitute.
    if (!session_->found()) {
        return std::nullopt;
    }
    return reported();
}

bool LogindConsoleSession::stateUnknown() const {
    return session_->stateUnknown();
}

std::unique_ptr<Subscription> LogindConsoleSession::observeChanges(std::function<void()> handler) {
    // Only a change of the answers counts (logind's other properties change often).
    struct Answers {
        std::optional<ConsoleSessionInfo> session;
        bool unknown = false;
        bool operator==(const Answers&) const = default;
    };
    // The baseline is taken at subscription, so the handler hears only of differences from the
    // answers at that moment.
    auto last = std::make_shared<Answers>(Answers{currentSession(), stateUnknown()});
    QMetaObject::Connection link =
        connect(session_, &LogindSession::changed, this, [this, last, handler = std::move(handler)] {
            Answers now{currentSession(), stateUnknown()};
            if (now != *last) {
                *last = now;
                // The new answers are stored first, so a change signalled from inside the handler
                // is compared with them and not with the old ones.
                handler();
            }
        });
    return std::make_unique<CallbackSubscription>([link] { QObject::disconnect(link); });
}

std::optional<ConsoleSessionInfo> LogindConsoleSession::reported() const {
    ConsoleSessionInfo info;
    const std::optional<bool> active = dbusValue<bool>(session_->value("Active"));
    const std::optional<QString> state = dbusValue<QString>(session_->value("State"));
    const std::optional<bool> remote = dbusValue<bool>(session_->value("Remote"));
    // All three properties must be present, or onConsole keeps its initial value. Active true,
    // State "active" and Remote true give false.
    if (active && state && remote) {
        info.onConsole = *active && *state == QStringLiteral("active") && !*remote;
    }
    if (const std::optional<QString> sessionClass = dbusValue<QString>(session_->value("Class"))) {
        info.loginDone = *sessionClass == QStringLiteral("user");
    }
    return info;
}

} // namespace dorvo
