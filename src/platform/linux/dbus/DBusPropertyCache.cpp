// SPDX-License-Identifier: GPL-3.0-or-later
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

DBusPropertyCache::DBusPropertyCache(QDBusConnection bus, QString service, QString interface, QObject* parent,
                                     int timeoutMs)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)), interface_(std::move(interface)),
      timeoutMs_(timeoutMs) {}

void DBusPropertyCache::follow(const QString& path) {
    if (path != path_) {
        unsubscribe();
        path_ = path;
        // Another object: nothing of the last one's values applies (its owner's `changed` comes with the answer).
        values_.clear();
        ready_ = false;
        answered_ = false;
        missing_ = false;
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
    read();
}

void DBusPropertyCache::clear() {
    ++generation_;
    unsubscribe();
    path_.clear();
    bool had = ready_ || !values_.isEmpty();
    ready_ = false;
    answered_ = false;
    missing_ = false;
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

void DBusPropertyCache::read() {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, kPropertiesInterface, "GetAll");
    message << interface_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs_), this);
    const std::uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) {
            return;
        }
        QDBusPendingReply<QVariantMap> reply = *watcher;
        answered_ = true;
        if (reply.isError()) {
            // Unanswered: the values stay as they were (none, or only what signals carried) until the next signal
            // or read; the owner reads again while the cache is not complete.
            if (!complete()) {
                emit readFailed(!unansweredCall(reply.error()));
            }
            return;
        }
        values_ = reply.value();
        ready_ = true;
        missing_ = false;
        emit changed();
    });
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
    missing_ = missing_ || !invalidated.isEmpty();
    // A signal carries only what changed. Before the first answer (a service slow to start, or restarted) it
    // shows that the object is there: the whole set is read now, and the cache is ready only once it arrives.
    if (!invalidated.isEmpty() || !ready_) {
        read();
    }
    emit this->changed();
}

} // namespace dorvo
