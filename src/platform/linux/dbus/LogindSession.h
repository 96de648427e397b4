// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>

class QDBusServiceWatcher;
class QTimer;

namespace dorvo {

class DBusPropertyCache;

// This process's login session in logind (org.freedesktop.login1 on the system bus): the session of our process
// (GetSessionByPID), else the one named `sessionId` (normally $XDG_SESSION_ID), else logind's choice for us
// ("auto": our user's graphical session). Its org.freedesktop.login1.Session properties are cached and kept
// current by PropertiesChanged; when logind restarts the session is looked up again. Nothing waits for logind:
// the construction asks for the session when logind runs, and the answers come through the event loop. A look-up
// or read that goes unanswered (logind slow at the start of the session, or busy) is tried again after
// kFirstRetryMs, then at doubling intervals up to kLongestRetryMs, until the session is found and read whole.
//
// Until logind has answered for the session (its whole set of properties, or its word that we have no session),
// its state is unknown: from the construction, and from a restart of logind (the old one's exit) on, which is no
// news about the session. Meanwhile `value` gives what logind last reported (nothing, at first). Main thread only.
class LogindSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLongestRetryMs = 30000;

    LogindSession(QDBusConnection system, QString sessionId, QObject* parent = nullptr);

    // Whether logind is on the bus.
    bool logindRunning() const { return running_; }
    // Whether our session was found and its properties read.
    bool found() const;
    // Whether the session's state is unknown for now: logind has not answered for it since the construction, or
    // logind, which had reported it, restarts (it is gone, or back and not answered yet).
    bool stateUnknown() const { return unknown_; }
    // Whether logind has ever reported the session's properties (found now, or as the last logind left them).
    bool reported() const { return found() || !lastKnown_.isEmpty(); }
    // A property of the session as logind sent it (while the state is unknown: as the last logind sent it);
    // invalid when absent or never reported.
    QVariant value(const QString& name) const;
    const QDBusConnection& bus() const { return bus_; }

signals:
    // The session's properties changed, or the session was found or lost.
    void changed();
    // logind asked the session to lock its screen (the session's Lock signal).
    void lockRequested();
    // logind appeared on the bus again (or for the first time after the construction).
    void logindStarted();

private:
    void find();
    void tryNext(int step, std::uint64_t generation);
    void follow(const QString& path);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    // Tries the look-up or the read again later, each time after a longer pause.
    void retryLater();
    void retry();

    QDBusConnection bus_;
    QString sessionId_;
    DBusPropertyCache* properties_;
    QDBusServiceWatcher* watcher_;
    QTimer* retryTimer_;
    bool running_ = false;
    bool unknown_ = false;
    QVariantMap lastKnown_;        // the properties as the last logind reported them, while the state is unknown
    int retryDelayMs_ = 0;         // the pause before the next retry; 0 while nothing failed
    std::uint64_t generation_ = 0; // drops a look-up answer from before logind restarted
};

} // namespace dorvo
