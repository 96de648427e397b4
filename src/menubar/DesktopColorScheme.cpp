// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DesktopColorScheme.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace dorvo {

namespace {
using dbus::portal::kPath;
using dbus::portal::kService;
using dbus::portal::kSettingsInterface;
// Tracks whether the desktop prefers dark, starting from light. The constructor subscribes to the
// portal's change signal and sends one asynchronous read; both answers end in take, which unwraps
// the value and emits changed only when the result differs.
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kTimeoutMs = 250;

// The portal wraps the value in a variant (and older versions in a second one).
QVariant unwrap(QVariant value) {
    // Peels off nested variants of any depth; a value still in marshalled form is read out by hand
    // below.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        value = inner.variant();
    }
    return value;
}
} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) {
        return;
    }
    // The portal is a well-known name on the session bus; its signal is taken from its owner only.
    bus_.connect(kService, kPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    // Sent after the signal is connected, so a change made while the read is under way is still
    // heard. A failed or timed-out read leaves the preference as it is.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kSettingsInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(read, kTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isValid()) {
            take(reply.value().variant());
        }
    });
}

void DesktopColorScheme::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The count is checked before the arguments are indexed; changes to other settings are
    // ignored.
    if (arguments.size() == 3 && arguments[0].toString() == kNamespace && arguments[1].toString() == kKey) {
        take(arguments[2]);
    }
}

void DesktopColorScheme::take(const QVariant& value) {
    QVariant scheme = unwrap(value);
    bool ok = false;
    uint number = scheme.toUInt(&ok);
    // Only 1 means dark; 0, 2 and values that are not numbers count as light. A first answer of 2
    // therefore emits nothing.
    bool dark = ok && number == 1;
    if (dark != dark_) {
        dark_ = dark;
        emit changed(dark_);
    }
}

} // namespace dorvo
