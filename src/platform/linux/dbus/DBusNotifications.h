// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace dorvo {

// The desktop's notifications through org.freedesktop.Notifications on the session bus. Permission is "a
// notification service is running or can be started on demand"; notifications are sent without waiting for the
// service. Create it on the main thread: work asked for on other threads is queued to it, and queued work still
// pending when the object is destroyed is dropped.
class DBusNotifications : public Notifications {
public:
    // `appIcon`: an icon name or file URI shown with each notification (may be empty).
    DBusNotifications(QDBusConnection session, QString appIcon);
    ~DBusNotifications() override;
    DBusNotifications(const DBusNotifications&) = delete;
    DBusNotifications& operator=(const DBusNotifications&) = delete;

    // `completion` runs later on the main thread: granted when the service is there, error when the bus could
    // not be asked.
    void requestAuthorization(std::function<void(bool granted, bool error)> completion) override;
    void post(const std::string& identifier, const std::string& title, const std::string& body) override;

private:
    void send(const QString& identifier, const QString& title, const QString& body);
    void remember(const QString& identifier, std::uint32_t serverId);
    std::uint32_t shownId(const QString& identifier) const;

    QDBusConnection session_;
    QString appIcon_;
    std::unique_ptr<QObject> context_; // lives on the main thread; queued work and pending replies belong to it
    // The service's identifiers of the latest notifications, by our identifier, so that a repeat replaces them.
    std::deque<std::pair<QString, std::uint32_t>> shown_;
};

} // namespace dorvo
