// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemEvents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace dorvo {

class LogindSession;
class ScreenSaverState;
class Subscription;

// Sleep, display sleep, user switch and lock on a Linux desktop:
// - WillSleep: logind's PrepareForSleep(true). A "sleep" delay lock is held the rest of the time, so suspend
//   waits (up to logind's InhibitDelayMaxSec) until the handlers have run; it is released right after them and
//   taken again on resume (PrepareForSleep(false)) and whenever logind (re)starts.
// - SessionDidResignActive: our logind session stops being Active / in State "active" (another session came
//   to the front).
// - ScreenIsLocked: the session's LockedHint turns true, logind sends the session's Lock signal, or the
//   desktop's screen saver (org.freedesktop.ScreenSaver, org.gnome.ScreenSaver on the session bus) sends
//   ActiveChanged(true). One lock may be reported by more than one of these.
// - ScreensDidSleep: the display server's screen saver comes on (`screenSaver`, the X server's; may be null,
//   then this event never comes).
// Only changes are reported, never the state found at the start. Main thread only; handlers run on the main
// thread, and not at all once their Subscription is gone.
class LogindSystemEvents : public QObject, public SystemEvents {
    Q_OBJECT
public:
    // `screenSaver` must outlive this object.
    LogindSystemEvents(QDBusConnection system, QDBusConnection session, ScreenSaverState* screenSaver,
                       QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"));
    ~LogindSystemEvents() override;

    std::unique_ptr<Subscription> observe(SystemEvent event, std::function<void()> handler) override;

    // Whether the sleep delay lock is held now.
    bool holdsSleepDelayForTesting() const { return sleepDelay_.isValid(); }
    // Whether logind has answered for the session (changes are reported from its answer on).
    bool sessionKnownForTesting() const;

signals:
    void occurred(dorvo::SystemEvent event);

private slots:
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);

private:
    void onSessionChanged();
    void takeSleepDelay();
    void releaseSleepDelay();

    QDBusConnection system_;
    QDBusConnection session_;
    LogindSession* logindSession_;
    std::unique_ptr<Subscription> screenSaverWatch_;
    QDBusUnixFileDescriptor sleepDelay_;
    std::uint64_t sleepDelayGeneration_ = 0; // drops a lock that arrives after it was no longer wanted
    bool sleepDelayPending_ = false;
    int sleepDelayRetryMs_ = 0;         // the pause before taking the lock again after logind left it unanswered
    std::optional<bool> sessionActive_; // last known: Active and State "active"
    std::optional<bool> lockedHint_;
};

} // namespace dorvo
