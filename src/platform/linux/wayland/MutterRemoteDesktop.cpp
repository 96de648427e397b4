// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/MutterRemoteDesktop.h"

#include "platform/linux/qt/Logging.h"
#include "platform/linux/wayland/WaylandTime.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>

namespace dorvo {

namespace {

using dbus::mutter::kRemoteDesktopInterface;
using dbus::mutter::kRemoteDesktopPath;
using dbus::mutter::kRemoteDesktopService;
using dbus::mutter::kRemoteDesktopSessionInterface;
// Mutter answers in a few milliseconds; a hung compositor must not hold the event loop for D-Bus's 25 s.
constexpr int kCallTimeoutMs = 2000;

} // namespace

MutterRemoteDesktop::MutterRemoteDesktop(QDBusConnection bus) : bus_(std::move(bus)) {
    quietTimer_ = std::make_unique<QTimer>();
    quietTimer_->setSingleShot(true);
    quietTimer_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(quietTimer_.get(), &QTimer::timeout, &context_, [this] { endSession(); });
    if (!bus_.isConnected()) {
        return;
    }
    watcher_ =
        std::make_unique<QDBusServiceWatcher>(kRemoteDesktopService, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, &context_,
                     [this](const QString&, const QString&, const QString& newOwner) {
                         serviceOwned_ = !newOwner.isEmpty();
                         // A session belongs to the compositor that made it.
                         session_.clear();
                         changed();
                     });
    QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(kRemoteDesktopService);
    serviceOwned_ = owned.isValid() && owned.value();
}

MutterRemoteDesktop::~MutterRemoteDesktop() {
    endSession();
}

MechanismStatus MutterRemoteDesktop::status() const {
    if (!serviceOwned_) {
        return MechanismStatus::unavailable(kMechanism, "GNOME's remote desktop service is not running.");
    }
    if (!lastError_.isEmpty()) {
        // GNOME's own error (it names the bus interface) goes to the debug log.
        return MechanismStatus::unavailable(kMechanism, "GNOME refused a remote desktop session.");
    }
    return MechanismStatus::availableThrough(kMechanism);
}

bool MutterRemoteDesktop::startSession() {
    QDBusMessage create = QDBusMessage::createMethodCall(kRemoteDesktopService, kRemoteDesktopPath,
                                                         kRemoteDesktopInterface, QStringLiteral("CreateSession"));
    QDBusReply<QDBusObjectPath> created = bus_.call(create, QDBus::Block, kCallTimeoutMs);
    if (!created.isValid()) {
        lastError_ = created.error().message();
        qCDebug(lcWayland, "GNOME remote desktop: CreateSession refused: %s", qUtf8Printable(lastError_));
        return false;
    }
    QString path = created.value().path();
    QDBusMessage start = QDBusMessage::createMethodCall(kRemoteDesktopService, path, kRemoteDesktopSessionInterface,
                                                        QStringLiteral("Start"));
    QDBusMessage started = bus_.call(start, QDBus::Block, kCallTimeoutMs);
    if (started.type() == QDBusMessage::ErrorMessage) {
        lastError_ = started.errorMessage();
        qCDebug(lcWayland, "GNOME remote desktop: Start refused: %s", qUtf8Printable(lastError_));
        return false;
    }
    lastError_.clear();
    session_ = path;
    return true;
}

double MutterRemoteDesktop::quietSeconds() const {
    double quiet = lastGap_ > 0 ? 2 * lastGap_ : kMaximumQuietSeconds;
    return std::clamp(quiet, minimumQuiet_, kMaximumQuietSeconds);
}

void MutterRemoteDesktop::endSession() {
    quietTimer_->stop();
    if (session_.isEmpty() || !bus_.isConnected()) {
        session_.clear();
        return;
    }
    bus_.call(QDBusMessage::createMethodCall(kRemoteDesktopService, session_, kRemoteDesktopSessionInterface,
                                             QStringLiteral("Stop")),
              QDBus::NoBlock);
    session_.clear();
}

bool MutterRemoteDesktop::moveBy(double dx, double dy) {
    if (!serviceOwned_ || (session_.isEmpty() && !startSession())) {
        return false;
    }
    QDBusMessage motion = QDBusMessage::createMethodCall(
        kRemoteDesktopService, session_, kRemoteDesktopSessionInterface, QStringLiteral("NotifyPointerMotionRelative"));
    motion << dx << dy;
    double now = monotonicSeconds();
    lastGap_ = lastMoveAt_ >= 0 ? now - lastMoveAt_ : -1;
    lastMoveAt_ = now;
    quietTimer_->start(static_cast<int>(quietSeconds() * 1000));
    // Sent without waiting; a refusal (the session was closed meanwhile) drops the session so that the next
    // move starts a new one.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(motion, kCallTimeoutMs), &context_);
    QString session = session_;
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, &context_,
                     [this, session](QDBusPendingCallWatcher* call) {
                         if (call->isError() && session_ == session) {
                             session_.clear();
                         }
                         call->deleteLater();
                     });
    return true;
}

} // namespace dorvo
