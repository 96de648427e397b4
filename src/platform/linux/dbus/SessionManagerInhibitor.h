// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace dorvo {

// A hold on the GNOME session manager's inhibitor (org.gnome.SessionManager on the session bus). Destroying it
// uninhibits; the session manager also drops it when our bus connection goes away. Main thread only.
class SessionManagerInhibitor {
public:
    static constexpr std::uint32_t kSuspendFlag = 4; // the machine does not idle-sleep
    static constexpr std::uint32_t kIdleFlag = 8;    // the session does not go idle (screen blanking, lock)

    using Done = std::function<void(std::unique_ptr<SessionManagerInhibitor>)>;

    // Asks for a hold on `flags` for `appId` with `reason`, without waiting: `done` gets it from the main loop, or
    // null when the session manager refuses or does not answer within kDBusTimeoutMs; a cookie it sends later is
    // given back as soon as it arrives. Nothing is followed once `context` is gone. False, and `done` is never
    // called, when the session manager is not running (it is not asked).
    static bool take(const QDBusConnection& session, std::uint32_t flags, const QString& appId, const QString& reason,
                     QObject* context, Done done);
    ~SessionManagerInhibitor();
    SessionManagerInhibitor(const SessionManagerInhibitor&) = delete;
    SessionManagerInhibitor& operator=(const SessionManagerInhibitor&) = delete;

    std::uint32_t cookie() const { return cookie_; }
    // The unique bus name of the session manager that issued the cookie; the hold ends when it leaves the bus.
    const QString& owner() const { return owner_; }

private:
    SessionManagerInhibitor(QDBusConnection session, QString owner, std::uint32_t cookie);

    QDBusConnection session_;
    QString owner_;
    std::uint32_t cookie_;
};

} // namespace dorvo
