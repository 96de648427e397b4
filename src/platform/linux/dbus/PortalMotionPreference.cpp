// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/PortalMotionPreference.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusValues.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace dorvo {

namespace {

using dbus::portal::kPath;
using dbus::portal::kService;
using dbus::portal::kSettingsInterface;
// Keeps the desktop's animation setting, read through the portal's Settings interface, and answers
// from that stored value whether motion should be reduced. A read is sent at construction and
// whenever the portal gets a new owner; change signals update the value in between. Each read,
// change signal and owner change raises a generation counter, so an answer overtaken by later news
// is ignored.
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

} // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection session)
    : bus_(std::move(session)),
      watcher_(new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalMotionPreference::onOwnerChanged);
    // Subscribed before the first read goes out, so a change made while the read is under way is
    // not missed.
    bus_.connect(kService, kPath, kSettingsInterface, "SettingChanged", this, SLOT(onSettingChanged(QDBusMessage)));
    read(true);
}

PortalMotionPreference::~PortalMotionPreference() = default;

bool PortalMotionPreference::reduceMotion() const {
    // True only for a known false: while the setting is unknown the optional is empty, the
    // comparison fails and motion is not reduced.
    return animationsEnabled_ == false;
}

// ReadOne gives the value itself; portals before version 2 only have Read, which wraps it in one more variant.
void PortalMotionPreference::read(bool readOne) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kSettingsInterface, readOne ? "ReadOne" : "Read");
    message << kGroup << kKey;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, kUnwaitedAnswerTimeoutMs), this);
    const std::uint64_t generation = ++generation_;
    asking_ = true;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, generation, readOne] {
        call->deleteLater();
        // Something newer has replaced this read, so neither the value nor `asking_` may be
        // touched on its behalf.
        if (generation != generation_) {
            return;
        }
        asking_ = false;
        QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            // Only a missing method leads to the older call, and that call passes false, so there
            // is at most one fallback. After other errors the value stays as it was.
            if (readOne && reply.error().type() == QDBusError::UnknownMethod) {
                read(false);
            }
            return;
        }
        animationsEnabled_ = dbusValue<bool>(reply.value().variant());
    });
}

void PortalMotionPreference::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || dbusValue<QString>(arguments[0]) != kGroup ||
        dbusValue<QString>(arguments[1]) != kKey) {
        return;
    }
    // A read still under way may carry the value from before this change and must not overwrite
    // it.
    ++generation_;
    asking_ = false;
    animationsEnabled_ = dbusValue<bool>(arguments[2]);
}

void PortalMotionPreference::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    ++generation_;
    asking_ = false;
    // The old portal's value does not carry over: it is unknown until the new owner answers, and
    // stays so if the portal has left the bus (empty `newOwner`).
    animationsEnabled_.reset();
    if (!newOwner.isEmpty()) {
        read(true);
    }
}

} // namespace dorvo
