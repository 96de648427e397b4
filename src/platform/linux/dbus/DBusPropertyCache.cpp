#include "platform/linux/dbus/DBusPropertyCache.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace dorvo {

namespace {

using dbus::bus::kPropertiesInterface;

} // namespace

DBusPropertyCache::DBusPropertyCache(QDBusConnection bus, QString service, QString interface, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)), interface_(std::move(interface)) {}

void DBusPropertyCache::follow(const QString& path, bool wait) {
    if (path != path_) {
        unsubscribe();
        path_ = path;
        if (!path_.isEmpty()) {
            // Subscribed before reading, so no change between the answer and the subscription is lost.
            bus_.connect(service_, path_, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    ++generation_;
    if (path_.isEmpty()) {
        clear();
        return;
    }
    read(wait);
}

void DBusPropertyCache::clear() {
    ++generation_;
    unsubscribe();
    path_.clear();
    bool had = ready_ || !values_.isEmpty();
    ready_ = false;
    values_.clear();
    if (had) {
        emit changed();
    }
}

void DBusPropertyCache::unsubscribe() {
    if (!path_.isEmpty()) {
        bus_.disconnect(service_, path_, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void DBusPropertyCache::read(bool wait) {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, kPropertiesInterface, "GetAll");
    message << interface_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kDBusTimeoutMs), this);
    const std::uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) {
            return;
        }
        QDBusPendingReply<QVariantMap> reply = *watcher;
        if (reply.isError()) {
            // Unanswered: the values stay as they were (none at first) until the next signal or read.
            if (!ready_) {
                emit readFailed();
            }
            return;
        }
        values_ = reply.value();
        ready_ = true;
        emit changed();
    });
    if (wait) {
        // Delivers `finished` before returning.
        watcher->waitForFinished();
    }
}

void DBusPropertyCache::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated) {
    if (interface != interface_) {
        return;
    }
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        values_.insert(it.key(), it.value());
    }
    for (const QString& name : invalidated) {
        values_.remove(name);
    }
    // A signal from the object shows it is there, even when its first GetAll went unanswered (a service slow to
    // start): ready now, and the values the signal did not carry are read.
    const bool firstSign = !ready_;
    ready_ = true;
    if (!invalidated.isEmpty() || firstSign) {
        read(false);
    }
    emit this->changed();
}

} // namespace dorvo
