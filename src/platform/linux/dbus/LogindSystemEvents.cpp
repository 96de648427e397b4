// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindSystemEvents.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusValues.h"
#include "platform/linux/dbus/LogindSession.h"
#include "platform/linux/dbus/ScreenSaverState.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <algorithm>

namespace dorvo {

namespace {

using dbus::login1::kManagerInterface;
using dbus::login1::kPath;
using dbus::login1::kService;

// Turns D-Bus signals from logind and the desktop's screen savers, plus the display server's
// screen saver state, into one `occurred` signal, which `observe` filters per subscriber. Session
// changes are compared with the last known values, so only a step from one known value to another
// is reported. Beside that runs the sleep delay lock: taken while logind runs, dropped after the
// WillSleep handlers, taken again on resume. A generation counter, raised at each release, makes
// answers and retries from before it count for nothing.
struct ScreenSaverService {
    QString name;
    QString path;
};
const ScreenSaverService kScreenSavers[] = {
    {dbus::screenSaver::kService, dbus::screenSaver::kPath},
    {dbus::screenSaver::kGnomeService, dbus::screenSaver::kGnomePath},
};

} // namespace

LogindSystemEvents::LogindSystemEvents(QDBusConnection system, QDBusConnection session, ScreenSaverState* screenSaver,
                                       QString sessionId)
    : system_(std::move(system)), session_(std::move(session)),
      logindSession_(new LogindSession(system_, std::move(sessionId), this)) {
    system_.connect(kService, kPath, kManagerInterface, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
    connect(logindSession_, &LogindSession::changed, this, &LogindSystemEvents::onSessionChanged);
    connect(logindSession_, &LogindSession::lockRequested, this,
            [this] { emit occurred(SystemEvent::ScreenIsLocked); });
    connect(logindSession_, &LogindSession::logindStarted, this, [this] {
        // Release first: a descriptor from the previous logind still looks valid, and
        // `takeSleepDelay` would return early and leave the new logind without our lock.
        releaseSleepDelay();
        takeSleepDelay();
    });
    // Stores whatever is known already as the starting values. Both remembered values are still
    // empty here, so nothing is emitted.
    onSessionChanged();
    // `logindStarted` does not come for a logind that was running before the construction, so the
    // first lock is asked for here.
    if (logindSession_->logindRunning()) {
        takeSleepDelay();
    }
    for (const ScreenSaverService& saver : kScreenSavers) {
        // The name serves as both service and interface, since these screen savers call their
        // interface as they call their service.
        session_.connect(saver.name, saver.path, saver.name, "ActiveChanged", this,
                         SLOT(onScreenSaverActiveChanged(bool)));
    }
    if (screenSaver != nullptr) {
        screenSaverWatch_ = screenSaver->observeActive([this](bool active) {
            if (active) {
                emit occurred(SystemEvent::ScreensDidSleep);
            }
        });
    }
}

LogindSystemEvents::~LogindSystemEvents() = default;

bool LogindSystemEvents::sessionKnownForTesting() const {
    return !logindSession_->stateUnknown();
}

std::unique_ptr<Subscription> LogindSystemEvents::observe(SystemEvent event, std::function<void()> handler) {
    // The connection is direct, so a handler has returned by the time `emit occurred` does;
    // `onPrepareForSleep` relies on this.
    QMetaObject::Connection connection =
        connect(this, &LogindSystemEvents::occurred, this, [event, handler = std::move(handler)](SystemEvent what) {
            if (what == event && handler) {
                handler();
            }
        });
    return std::make_unique<CallbackSubscription>([connection] { QObject::disconnect(connection); });
}

void LogindSystemEvents::onPrepareForSleep(bool start) {
    // False means the machine has resumed: the lock given up before the sleep is needed again for
    // the next one.
    if (!start) {
        takeSleepDelay();
        return;
    }
    emit occurred(SystemEvent::WillSleep);
    // Only after the emit: closing the lock lets logind suspend, which could otherwise happen
    // before the handlers have run.
    releaseSleepDelay();
}

void LogindSystemEvents::onScreenSaverActiveChanged(bool active) {
    if (active) {
        emit occurred(SystemEvent::ScreenIsLocked);
    }
}

void LogindSystemEvents::onSessionChanged() {
    std::optional<bool> active;
    std::optional<bool> locked;
    // While logind restarts the session stays as last reported: a switch or lock is reported once the new logind
    // tells of it.
    if (logindSession_->found() || logindSession_->stateUnknown()) {
        const std::optional<bool> isActive = dbusValue<bool>(logindSession_->value("Active"));
        const std::optional<QString> state = dbusValue<QString>(logindSession_->value("State"));
        if (isActive && state) {
            // Both must agree: Active true with State "closing" gives false. If either is missing,
            // `active` stays empty, which is unknown and not inactive.
            active = *isActive && *state == QStringLiteral("active");
        }
        locked = dbusValue<bool>(logindSession_->value("LockedHint"));
    }
    // Only a change seen from a known value counts: finding the session (again) reports nothing.
    const bool resigned = sessionActive_ == true && active == false;
    // An empty optional equals neither true nor false, so false, then unknown, then true reports
    // no lock, while false directly to true does.
    const bool lockedNow = lockedHint_ == false && locked == true;
    // Stored before the signals go out, so a handler that leads back into this method compares
    // with the new values and does not report the same change twice.
    sessionActive_ = active;
    lockedHint_ = locked;
    if (resigned) {
        emit occurred(SystemEvent::SessionDidResignActive);
    }
    if (lockedNow) {
        emit occurred(SystemEvent::ScreenIsLocked);
    }
}

void LogindSystemEvents::takeSleepDelay() {
    // Keeps at most one lock or one current request, for instance when a resume signal comes while
    // a retry has already asked.
    if (sleepDelay_.isValid() || sleepDelayPending_) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kManagerInterface, "Inhibit");
    message << QStringLiteral("sleep") << QStringLiteral("Dorvo") << QStringLiteral("Pausing the shift before sleep")
            << QStringLiteral("delay");
    auto* call = new QDBusPendingCallWatcher(system_.asyncCall(message, kDBusTimeoutMs), this);
    sleepDelayPending_ = true;
    const std::uint64_t generation = sleepDelayGeneration_;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, generation] {
        // The reply message keeps its own copy of the descriptor: it goes with the watcher.
        call->deleteLater();
        // An answer from before a release: its lock is dropped with the watcher. The pending flag
        // is left alone because it may now belong to a newer request.
        if (generation != sleepDelayGeneration_) {
            return;
        }
        sleepDelayPending_ = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (!reply.isError() && reply.value().isValid()) {
            sleepDelay_.setFileDescriptor(reply.value().fileDescriptor());
            sleepDelayRetryMs_ = 0;
            return;
        }
        // logind slow (at the start of the session) or busy: ask again later, each time after a longer pause,
        // unless the lock stopped being wanted meanwhile (a sleep began, logind left or restarted).
        sleepDelayRetryMs_ = sleepDelayRetryMs_ == 0 ? LogindSession::kFirstRetryMs
                                                     : std::min(sleepDelayRetryMs_ * 2, LogindSession::kLongestRetryMs);
        QTimer::singleShot(sleepDelayRetryMs_, this, [this, generation] {
            if (generation == sleepDelayGeneration_ && logindSession_->logindRunning()) {
                takeSleepDelay();
            }
        });
    });
}

void LogindSystemEvents::releaseSleepDelay() {
    // Outdates both a call still under way and a waiting retry timer, so neither can bring the
    // lock back after this release.
    ++sleepDelayGeneration_;
    sleepDelayPending_ = false;
    // Assigning an empty descriptor closes our copy, and logind ends the delay once no copy is
    // open.
    sleepDelay_ = QDBusUnixFileDescriptor();
    sleepDelayRetryMs_ = 0;
}

} // namespace dorvo
