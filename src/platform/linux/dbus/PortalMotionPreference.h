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
// setting or no portal asks for nothing. The value is read at the construction when the portal runs (waiting at
// most kDBusTimeoutMs; a portal that is not running yet is asked without waiting, which starts it), kept current
// by SettingChanged and read again when the portal restarts. Main thread only; `reduceMotion` never calls it.
class PortalMotionPreference : public QObject, public MotionPreference {
    Q_OBJECT
public:
    explicit PortalMotionPreference(QDBusConnection session);
    ~PortalMotionPreference() override;

    bool reduceMotion() const override;

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(bool wait, bool readOne);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
    std::optional<bool> animationsEnabled_;
    std::uint64_t generation_ = 0; // drops an answer from before the portal restarted or the setting changed
};

} // namespace dorvo
