// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QDBusServiceWatcher;

namespace dorvo {

// The desktop's animation setting through the settings portal (org.freedesktop.portal.Settings on the session
// bus): "enable-animations" of "org.gnome.desktop.interface" set to false asks for reduced motion; a missing
// setting or no portal asks for nothing. The value is asked for at the construction (without waiting: the answer
// comes through the event loop, and the question starts a portal that is not running yet), kept current by
// SettingChanged and read again when the portal restarts; until the portal has answered nothing is asked for.
// Main thread only; nothing here waits for the portal, and `reduceMotion` never calls it.
class PortalMotionPreference : public QObject, public MotionPreference {
    Q_OBJECT
public:
    explicit PortalMotionPreference(QDBusConnection session);
    ~PortalMotionPreference() override;

    bool reduceMotion() const override;
    // Whether the portal has given the outcome of the last question (the value, an error, or no answer in time).
    bool answered() const { return !asking_; }

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(bool readOne);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
    std::optional<bool> animationsEnabled_;
    bool asking_ = false;
    std::uint64_t generation_ = 0; // drops an answer from before the portal restarted or the setting changed
};

} // namespace dorvo
