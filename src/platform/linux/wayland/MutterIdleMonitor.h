// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/IdleCounter.h"

#include <QDBusConnection>
#include <QObject>
#include <memory>

class QDBusServiceWatcher;

namespace dorvo {

// GNOME's idle counter: org.gnome.Mutter.IdleMonitor on the core monitor (milliseconds since the last input of
// any kind). Nothing waits for Mutter: a question is answered from the moment of the last input as last heard,
// which GetIdletime answers (asked without waiting, at most every `kRefreshSeconds`, and again whenever the
// service changes hands) and a user-active watch keeps fresh (its WatchFired comes at the first input after it
// was added; it is added again each time). Until the first answer the time is unknown.
class MutterIdleMonitor : public IdleCounter {
public:
    static constexpr const char* kMechanism = dbus::mutter::kIdleMonitorService;
    static constexpr double kRefreshSeconds = 1.0;

    explicit MutterIdleMonitor(QDBusConnection bus);
    ~MutterIdleMonitor() override;
    MutterIdleMonitor(const MutterIdleMonitor&) = delete;
    MutterIdleMonitor& operator=(const MutterIdleMonitor&) = delete;

    MechanismStatus status() const override;
    std::optional<double> secondsSinceInput() const override;
    // GetIdletime counts input whatever inhibits idling.
    bool stopsWhileIdleInhibited() const override { return false; }

    // Called with the monitor's WatchFired signal (QtDBus delivers signals to slots only).
    void watchFired(unsigned id);

private:
    void refresh() const;
    void addActiveWatch();

    QDBusConnection bus_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool present_ = false;
    // Monotonic seconds of the last input as last heard (negative: not heard yet), and of the last question.
    mutable double lastInputAt_ = -1;
    mutable double askedAt_ = -1;
    mutable bool asking_ = false;
    unsigned activeWatch_ = 0;
    bool addingWatch_ = false;
};

} // namespace dorvo
