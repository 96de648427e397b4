// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/MutterIdleMonitor.h"

#include "platform/linux/wayland/WaylandTime.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace dorvo {

namespace {
constexpr double kShareAnswerSeconds = 0.05;
constexpr int kCallTimeoutMs = 1000;
} // namespace

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus) : bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(dbus::mutter::kIdleMonitorService);
        present_ = owned.isValid() && owned.value();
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
    if (askedAt_ >= 0 && now - askedAt_ < kShareAnswerSeconds && answer_) {
        return *answer_ + (now - askedAt_);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(dbus::mutter::kIdleMonitorService, dbus::mutter::kIdleMonitorPath,
                                       dbus::mutter::kIdleMonitorInterface, QStringLiteral("GetIdletime"));
    QDBusReply<qulonglong> idle = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    askedAt_ = monotonicSeconds();
    answer_ = idle.isValid() ? std::optional<double>(static_cast<double>(idle.value()) / 1000.0) : std::nullopt;
    return answer_;
}

} // namespace dorvo
