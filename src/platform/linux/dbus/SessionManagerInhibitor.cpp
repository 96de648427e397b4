// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/SessionManagerInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusWait.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusMessage>

namespace dorvo {

namespace {

using dbus::sessionManager::kInterface;
using dbus::sessionManager::kPath;
using dbus::sessionManager::kService;

// Cookies are numbered by the service that issued them: giving one back goes to that service (its unique name),
// never to a successor under the well-known name, where the number may be another client's hold.
void giveBack(const QDBusConnection& session, const QString& owner, std::uint32_t cookie) {
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(owner, kPath, kInterface, QStringLiteral("Uninhibit"));
    uninhibit.setArguments({QVariant::fromValue(cookie)});
    uninhibit.setAutoStartService(false);
    QDBusConnection(session).send(uninhibit);
}

bool isCookie(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u");
}

} // namespace

SessionManagerInhibitor::SessionManagerInhibitor(QDBusConnection session, QString owner, std::uint32_t cookie)
    : session_(std::move(session)), owner_(std::move(owner)), cookie_(cookie) {}

SessionManagerInhibitor::~SessionManagerInhibitor() {
    giveBack(session_, owner_, cookie_);
}

bool SessionManagerInhibitor::take(const QDBusConnection& session, std::uint32_t flags, const QString& appId,
                                   const QString& reason, QObject* context, Done done) {
    if (!serviceHasOwner(session, kService)) {
        qCDebug(lcInhibit, "session manager: %s is not on the session bus; not asked", kService);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    // No toplevel window: the hold belongs to the application, not to one of its windows.
    call.setArguments({appId, QVariant::fromValue(0u), reason, QVariant::fromValue(flags)});
    callWithin(
        session, call, context,
        [session, flags, done = std::move(done)](const std::optional<QDBusMessage>& reply) {
            if (!reply || !isCookie(*reply)) {
                qCDebug(lcInhibit, "session manager: Inhibit (flags %u) refused: %s", flags,
                        qUtf8Printable(answerFailure(reply)));
                done(nullptr);
                return;
            }
            qCDebug(lcInhibit, "session manager: Inhibit (flags %u) held by %s, cookie %u", flags,
                    qUtf8Printable(reply->service()), reply->arguments().at(0).toUInt());
            done(std::unique_ptr<SessionManagerInhibitor>(
                new SessionManagerInhibitor(session, reply->service(), reply->arguments().at(0).toUInt())));
        },
        // A cookie that arrives after we stopped waiting is a hold nobody keeps: give it back at once.
        [session](const QDBusMessage& late) {
            if (isCookie(late)) {
                qCDebug(lcInhibit, "session manager: late cookie %u given back", late.arguments().at(0).toUInt());
                giveBack(session, late.service(), late.arguments().at(0).toUInt());
            }
        });
    return true;
}

} // namespace dorvo
