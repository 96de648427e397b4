// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/dbus/DBusService.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>

namespace dorvo {

// The properties of one interface of one object of a D-Bus service, read with GetAll and then kept current by
// the object's PropertiesChanged signal (an invalidated property causes a fresh GetAll). The cache is ready once a
// GetAll was answered: a PropertiesChanged that comes first carries only the changed properties, so its values are
// kept and the whole set is read at once, but the cache stays unready until that read is answered. Reading a value
// never calls the service. The owner of the cache decides when to read and what to follow: after the service's
// owner changed it calls `follow` again, after the service left `clear`, and after `readFailed` it may `follow`
// the same path again later, until the cache is complete. Main thread only.
class DBusPropertyCache : public QObject {
    Q_OBJECT
public:
    // A read that `timeoutMs` passes without an answer counts as unanswered (readFailed).
    DBusPropertyCache(QDBusConnection bus, QString service, QString interface, QObject* parent = nullptr,
                      int timeoutMs = kDBusTimeoutMs);

    // Follows the object at `path` from now on and reads all its properties; the answer arrives later through the
    // event loop (nothing waits for it). An answer to an earlier `follow` or `clear` is dropped.
    void follow(const QString& path);
    // Forgets the object and every value.
    void clear();

    // Whether the service has answered a GetAll for the followed object.
    bool ready() const { return ready_; }
    // Whether a read of the followed object has had its outcome: the values, an error, or no answer in time
    // (true while nothing is followed).
    bool answered() const { return answered_ || path_.isEmpty(); }
    // Ready, and no value invalidated since without being read again.
    bool complete() const { return ready_ && !missing_; }
    const QString& path() const { return path_; }
    // A value as the service sent it; invalid when absent.
    QVariant value(const QString& name) const { return values_.value(name); }
    // Every value held now.
    const QVariantMap& values() const { return values_; }

signals:
    // After the values changed: an answer arrived, a signal changed them, or they were forgotten.
    void changed();
    // A GetAll failed while the cache was not complete. `answered`: the service answered with an error (no such
    // object, for one); otherwise no answer came in time.
    void readFailed(bool answered);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void unsubscribe();

    QDBusConnection bus_;
    QString service_;
    QString interface_;
    QString path_;
    int timeoutMs_;
    QVariantMap values_;
    bool ready_ = false;
    bool answered_ = false;
    bool missing_ = false;         // a value was invalidated and not read again yet
    std::uint64_t generation_ = 0; // counts follows and clears, so a late answer to an old one is dropped
};

} // namespace dorvo
