// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace dorvo {

// The desktop's light or dark preference, from the settings portal (org.freedesktop.portal.Settings,
// namespace "org.freedesktop.appearance", key "color-scheme": 1 prefers dark, 2 prefers light, 0 has no
// preference). Read once without waiting, then kept current by the portal's SettingChanged signal. Without a
// portal the desktop counts as light. Main thread only.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QDBusConnection bus, QObject* parent = nullptr);

    bool prefersDark() const { return dark_; }

signals:
    // The preference changed.
    void changed(bool prefersDark);

private slots:
    // SettingChanged(s namespace, s key, v value).
    void settingChanged(const QDBusMessage& message);

private:
    void take(const QVariant& value);

    QDBusConnection bus_;
    bool dark_ = false;
};

} // namespace dorvo
