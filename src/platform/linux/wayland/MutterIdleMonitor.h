#pragma once

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/wayland/IdleCounter.h"

#include <QDBusConnection>

namespace dorvo {

// GNOME's idle counter: org.gnome.Mutter.IdleMonitor's GetIdletime on the core monitor (milliseconds since
// the last input of any kind). One call per question; answers within 50 ms of each other share one call, as
// the movement step asks about every kind of input in a row.
class MutterIdleMonitor : public IdleCounter {
public:
    static constexpr const char* kMechanism = dbus::mutter::kIdleMonitorService;

    explicit MutterIdleMonitor(QDBusConnection bus);

    MechanismStatus status() const override;
    std::optional<double> secondsSinceInput() const override;
    // GetIdletime counts input whatever inhibits idling.
    bool stopsWhileIdleInhibited() const override { return false; }

private:
    QDBusConnection bus_;
    bool present_ = false;
    mutable double askedAt_ = -1;
    mutable std::optional<double> answer_;
};

} // namespace dorvo
