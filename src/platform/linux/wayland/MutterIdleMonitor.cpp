// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/MutterIdleMonitor.h"

#include "platform/linux/wayland/WaylandTime.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace dorvo {

namespace {

using dbus::mutter::kIdleMonitorInterface;
using dbus::mutter::kIdleMonitorPath;
using dbus::mutter::kIdleMonitorService;
// Keeps the moment of the last input, learned over D-Bus from two sources, and works out idle time
// from it. Replies to GetIdletime are turned into a monotonic timestamp, and a one-shot watch
// moves it forward when input comes. Both meet in lastInputAt_. A change of the service's owner
// resets it and starts both sources afresh. Replies and signals arrive through the Qt event loop,
// which must therefore run.
constexpr int kCallTimeoutMs = 5000;

// Delivers WatchFired to the monitor (QtDBus delivers signals to slots only).
class IdleMonitorSignals : public QObject {
    Q_OBJECT
public:
    explicit IdleMonitorSignals(MutterIdleMonitor& owner) : owner_(owner) {}

public slots:
    void watchFired(uint id) { owner_.watchFired(id); }

private:
    // The monitor owns this object as context_. The callbacks that capture the monitor have it as
    // their receiver, so destroying it disconnects them too.
    MutterIdleMonitor& owner_;
};

QDBusMessage monitorCall(const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kIdleMonitorService, kIdleMonitorPath, kIdleMonitorInterface,
                                                       QString::fromLatin1(method));
    // Otherwise the call itself could make the bus start the service; only a running one is to be
    // asked.
    call.setAutoStartService(false);
    return call;
}

} // namespace

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus)
    : bus_(std::move(bus)), context_(std::make_unique<IdleMonitorSignals>(*this)) {
    if (!bus_.isConnected()) {
        return;
    }
    bus_.connect(kIdleMonitorService, kIdleMonitorPath, kIdleMonitorInterface, QStringLiteral("WatchFired"),
                 context_.get(), SLOT(watchFired(uint)));
    // Set up before the bus is asked for the present owner, so that a change between the two is
    // not missed.
    watcher_ =
        std::make_unique<QDBusServiceWatcher>(kIdleMonitorService, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString&, const QString& newOwner) {
                         // A new monitor knows nothing of the old one's watch.
                         present_ = !newOwner.isEmpty();
                         lastInputAt_ = -1;
                         activeWatch_ = 0;
                         // Cleared so that addActiveWatch() below goes ahead even while a call to
                         // the old owner is unanswered.
                         addingWatch_ = false;
                         if (present_) {
                             addActiveWatch();
                             refresh();
                         }
                     });
    // The bus itself answers this, never Mutter.
    QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(kIdleMonitorService);
    present_ = owned.isValid() && owned.value();
    if (present_) {
        addActiveWatch();
        refresh();
    }
}

MutterIdleMonitor::~MutterIdleMonitor() {
    if (present_ && activeWatch_ != 0 && bus_.isConnected()) {
        QDBusMessage remove = monitorCall("RemoveWatch");
        remove << activeWatch_;
        bus_.send(remove);
    }
}

MechanismStatus MutterIdleMonitor::status() const {
    if (!present_) {
        return MechanismStatus::unavailable(kMechanism, "GNOME's idle monitor is not running.");
    }
    return MechanismStatus::availableThrough(kMechanism);
}

std::optional<double> MutterIdleMonitor::secondsSinceInput() const {
    if (!present_) {
        return std::nullopt;
    }
    double now = monotonicSeconds();
    // The refresh answers later calls; this one still uses the moment already stored.
    if (askedAt_ < 0 || now - askedAt_ >= kRefreshSeconds) {
        refresh();
    }
    if (lastInputAt_ < 0) {
        return std::nullopt;
    }
    // With the last input at 100.0 and now at 103.5 this gives 3.5, without a new answer from
    // Mutter.
    return std::max(now - lastInputAt_, 0.0);
}

void MutterIdleMonitor::refresh() const {
    if (asking_ || !bus_.isConnected()) {
        return;
    }
    asking_ = true;
    // Set when the question is sent, so failed calls are spaced out like answered ones.
    askedAt_ = monotonicSeconds();
    auto* call =
        new QDBusPendingCallWatcher(bus_.asyncCall(monitorCall("GetIdletime"), kCallTimeoutMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(), [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        asking_ = false;
        QDBusPendingReply<qulonglong> idle = *call;
        // An answer that comes after the service has gone must not fill in the moment that was
        // reset to unknown.
        if (idle.isError() || !present_) {
            return;
        }
        // An idle time is only true when it is read, so the fixed moment is stored: 2500 ms heard
        // at 100.0 gives 97.5.
        double at = monotonicSeconds() - static_cast<double>(idle.value()) / 1000.0;
        // A watch that fired meanwhile knows of later input than this answer.
        lastInputAt_ = std::max(lastInputAt_, at);
    });
}

void MutterIdleMonitor::addActiveWatch() {
    if (addingWatch_ || !bus_.isConnected()) {
        return;
    }
    addingWatch_ = true;
    auto* call =
        new QDBusPendingCallWatcher(bus_.asyncCall(monitorCall("AddUserActiveWatch"), kCallTimeoutMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(), [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        addingWatch_ = false;
        QDBusPendingReply<uint> id = *call;
        // On an error activeWatch_ stays 0, and GetIdletime alone keeps the moment up to date.
        if (!id.isError()) {
            activeWatch_ = id.value();
        }
    });
}

void MutterIdleMonitor::watchFired(unsigned id) {
    // Zero marks that no watch is set, so it must not count as a match; ids other than the current
    // watch's are ignored.
    if (id == 0 || id != activeWatch_) {
        return;
    }
    // Input just now; the watch is spent, and a new one waits for the next.
    lastInputAt_ = monotonicSeconds();
    // Cleared before the new request, so a repeated signal with the spent id changes nothing while
    // the next id is awaited.
    activeWatch_ = 0;
    addActiveWatch();
}

} // namespace dorvo

#include "MutterIdleMonitor.moc"
