// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace dorvo {

// Asks the bus daemon who owns a name and sorts call errors; nothing is cached, so a result may be
// outdated once returned.
bool serviceHasOwner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    QDBusReply<bool> reply = bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

QString serviceOwner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return {};
    }
    QDBusReply<QString> reply = bus.interface()->serviceOwner(name);
    // A failed query gives the same empty string as a name without an owner.
    return reply.isValid() ? reply.value() : QString();
}

bool unansweredCall(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    // The daemon itself reports this one, so the service never spoke; UnknownObject, by contrast,
    // falls to the default and counts as answered.
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

} // namespace dorvo
