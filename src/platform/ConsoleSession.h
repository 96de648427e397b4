// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>
#include <optional>

namespace dorvo {

// What the system says about this login session. Each value is absent when the system does not report it
// (or reports it in another type).
struct ConsoleSessionInfo {
    std::optional<bool> onConsole; // the session owns the console (it is the one in front, not switched away)
    std::optional<bool> loginDone; // the login has completed

    bool operator==(const ConsoleSessionInfo&) const = default;
};

// The current login session. Main thread only. Each call answers at once with the latest state: a backend may
// serve it from a cache that the system's change signals keep current.
class ConsoleSession {
public:
    virtual ~ConsoleSession() = default;
    // The current session's information; absent when there is none.
    virtual std::optional<ConsoleSessionInfo> currentSession() const = 0;
    // Whether the session's state is unknown for now: the service that reports it has not answered yet since the
    // program started, or it restarts (it is gone, or back and has not answered yet). Unknown is no news:
    // `currentSession` then gives the session as last reported (none, when nothing was reported yet), and only
    // what the service (or the display) actually reports changes it.
    virtual bool stateUnknown() const { return false; }
    // Runs `handler` (on the main thread) after `currentSession` or `stateUnknown` may have changed, for as long as
    // the subscription lives; null when the backend's answers never change on their own.
    virtual std::unique_ptr<Subscription> observeChanges(std::function<void()> /*handler*/) { return nullptr; }
};

} // namespace dorvo

namespace dorvo {

// Whether this login session is in front and logged in: both values reported and both true. No session, or a
// value missing, counts as not interactive.
inline bool consoleSessionIsInteractive(const ConsoleSession& session) {
    std::optional<ConsoleSessionInfo> info = session.currentSession();
    if (!info || !info->onConsole || !info->loginDone) {
        return false;
    }
    return *info->onConsole && *info->loginDone;
}

} // namespace dorvo
