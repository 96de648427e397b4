// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindSession.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusPropertyCache.h"
#include "platform/linux/dbus/DBusService.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace dorvo {

namespace {

using dbus::login1::kManagerInterface;
using dbus::login1::kPath;
using dbus::login1::kService;
using dbus::login1::kSessionInterface;

} // namespace

LogindSession::LogindSession(QDBusConnection system, QString sessionId, QObject* parent)
    : QObject(parent), bus_(std::move(system)), sessionId_(std::move(sessionId)),
      properties_(new DBusPropertyCache(bus_, kService, kSessionInterface, this)),
      watcher_(new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)),
      retryTimer_(new QTimer(this)) {
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &LogindSession::retry);
    connect(properties_, &DBusPropertyCache::changed, this, [this] {
        if (properties_->complete()) {
            retryTimer_->stop();
            retryDelayMs_ = 0;
        }
        if (found()) {
            unknown_ = false;
            lastKnown_.clear();
        }
        emit changed();
    });
    connect(properties_, &DBusPropertyCache::readFailed, this, [this](bool answered) {
        if (answered && unknown_) {
            // The new logind has no such session object: the session ended while logind restarted.
            unknown_ = false;
            lastKnown_.clear();
            emit changed();
        }
        retryLater();
    });
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &LogindSession::onOwnerChanged);
    running_ = serviceHasOwner(bus_, kService);
    if (running_) {
        // Nothing reported yet: unknown until logind answers.
        unknown_ = true;
        find();
    }
}

bool LogindSession::found() const {
    return running_ && properties_->ready();
}

QVariant LogindSession::value(const QString& name) const {
    if (found()) {
        return properties_->value(name);
    }
    return unknown_ ? lastKnown_.value(name) : QVariant();
}

void LogindSession::find() {
    tryNext(0, ++generation_);
}

// Asks logind for our session in the order: by process, by the given id, "auto". Each error logind answers tries the
// next; no answer at all tries again later.
void LogindSession::tryNext(int step, std::uint64_t generation) {
    QDBusMessage message;
    if (step == 0) {
        message = QDBusMessage::createMethodCall(kService, kPath, kManagerInterface, "GetSessionByPID");
        message << static_cast<quint32>(::getpid());
    } else if (step == 1 && !sessionId_.isEmpty()) {
        message = QDBusMessage::createMethodCall(kService, kPath, kManagerInterface, "GetSession");
        message << sessionId_;
    } else if (step <= 2) {
        message = QDBusMessage::createMethodCall(kService, kPath, kManagerInterface, "GetSession");
        message << QStringLiteral("auto");
        step = 2;
    } else {
        if (unknown_) {
            // The new logind has answered every way of asking: we have no session. That is news, not a restart.
            unknown_ = false;
            lastKnown_.clear();
            emit changed();
        }
        // Every way of asking failed: logind may only be slow, so ask again later.
        retryLater();
        return;
    }
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kDBusTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, step, generation] {
        call->deleteLater();
        if (generation != generation_) {
            return;
        }
        QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError() && unansweredCall(reply.error())) {
            // Silence says nothing about this way of asking: the next way may name another session. Ask again
            // later, from the start.
            retryLater();
            return;
        }
        if (reply.isError()) {
            tryNext(step + 1, generation);
            return;
        }
        follow(reply.value().path());
    });
}

void LogindSession::follow(const QString& path) {
    if (path != properties_->path()) {
        if (!properties_->path().isEmpty()) {
            bus_.disconnect(kService, properties_->path(), kSessionInterface, "Lock", this, SIGNAL(lockRequested()));
        }
        bus_.connect(kService, path, kSessionInterface, "Lock", this, SIGNAL(lockRequested()));
    }
    properties_->follow(path);
}

void LogindSession::retryLater() {
    if (!running_ || properties_->complete()) {
        return;
    }
    retryDelayMs_ = retryDelayMs_ == 0 ? kFirstRetryMs : std::min(retryDelayMs_ * 2, kLongestRetryMs);
    retryTimer_->start(retryDelayMs_);
}

void LogindSession::retry() {
    if (!running_ || properties_->complete()) {
        return;
    }
    if (properties_->path().isEmpty()) {
        find();
    } else {
        // Found, but its properties never came whole: read them again.
        properties_->follow(properties_->path());
    }
}

void LogindSession::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // The session as the old logind last reported it stands until the new one answers for it. One that was never
    // reported is unknown while a logind that has not answered for it runs.
    if (found()) {
        lastKnown_ = properties_->values();
        unknown_ = true;
    } else if (lastKnown_.isEmpty()) {
        unknown_ = !newOwner.isEmpty();
    }
    ++generation_;
    retryTimer_->stop();
    retryDelayMs_ = 0;
    running_ = !newOwner.isEmpty();
    if (!properties_->path().isEmpty()) {
        bus_.disconnect(kService, properties_->path(), kSessionInterface, "Lock", this, SIGNAL(lockRequested()));
    }
    properties_->clear();
    emit changed();
    if (running_) {
        find();
        emit logindStarted();
    }
}

} // namespace dorvo
