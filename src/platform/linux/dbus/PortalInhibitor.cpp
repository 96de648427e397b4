// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/PortalInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusWait.h"
#include "platform/linux/dbus/PortalRequest.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace dorvo {

namespace {

using dbus::portal::kPath;
using dbus::portal::kRequestInterface;
using dbus::portal::kService;

using portalrequest::closeRequest;
using portalrequest::isHandle;
using portalrequest::requestPath;

// The backend's verdict in words: the portal's Response codes.
QString verdictText(const std::optional<QDBusMessage>& verdict) {
    if (!verdict) {
        return QStringLiteral("no verdict from the desktop's backend within %1 ms")
            .arg(PortalInhibitor::kResponseWaitMs);
    }
    if (verdict->arguments().isEmpty()) {
        return QStringLiteral("a Response without a code");
    }
    std::uint32_t code = verdict->arguments().at(0).toUInt();
    switch (code) {
    case 0:
        return QStringLiteral("held");
    case 1:
        return QStringLiteral("Response 1: cancelled");
    case 2:
        // The portal answers so for a backend that failed or refused; the backend's own words stay in the
        // portal's log.
        return QStringLiteral("Response 2: the desktop's backend refused or failed");
    default:
        return QStringLiteral("Response %1").arg(code);
    }
}

} // namespace

PortalInhibitor::PortalInhibitor(QDBusConnection session, QString owner, QString handle)
    : session_(std::move(session)), owner_(std::move(owner)), handle_(std::move(handle)) {}

PortalInhibitor::~PortalInhibitor() {
    closeRequest(session_, owner_, handle_);
}

std::unique_ptr<PortalInhibitor> PortalInhibitor::take(const QDBusConnection& session, std::uint32_t flags,
                                                       const QString& reason, QObject* context) {
    if (!serviceHasOwner(session, kService)) {
        qCDebug(lcInhibit, "portal: %s is not on the session bus; not asked", kService);
        return nullptr;
    }
    QString token = portalrequest::newToken();
    QString expected = requestPath(session, token);
    DBusSignalCatcher response(session, kService, expected, kRequestInterface, QStringLiteral("Response"));

    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), reason}};
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, dbus::portal::kInhibitInterface, QStringLiteral("Inhibit"));
    call.setArguments({QString(), QVariant::fromValue(flags), options});
    // When the portal answers only after we stopped waiting, close the request it made then, when it surely
    // exists (a Close sent now could come before the request and find nothing).
    std::optional<QDBusMessage> answer =
        callOrFollowLate(session, call, context, [session, expected](const QDBusMessage& late) {
            if (isHandle(late)) {
                QString handle = qdbus_cast<QDBusObjectPath>(late.arguments().at(0)).path();
                qCDebug(lcInhibit, "portal: late answer to Inhibit; closing its request %s", qUtf8Printable(handle));
                closeRequest(session, late.service(), handle);
            } else if (!late.service().isEmpty()) {
                qCDebug(lcInhibit, "portal: late answer to Inhibit (%s); closing request %s",
                        qUtf8Printable(answerFailure(late)), qUtf8Printable(expected));
                closeRequest(session, late.service(), expected);
            }
        });
    if (!answer || !isHandle(*answer)) {
        qCDebug(lcInhibit, "portal: Inhibit (flags %u) refused: %s", flags, qUtf8Printable(answerFailure(answer)));
        return nullptr;
    }
    const QDBusMessage& reply = *answer;
    QString owner = reply.service();
    QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    std::optional<QDBusMessage> verdict;
    if (handle == expected) {
        verdict = response.wait(kResponseWaitMs);
    } else {
        // A portal that ignores handle_token: its Response may already have gone by, so wait on the handle it
        // named and count silence as refusal, as always.
        DBusSignalCatcher named(session, kService, handle, kRequestInterface, QStringLiteral("Response"));
        verdict = named.wait(kResponseWaitMs);
    }
    bool held = verdict && !verdict->arguments().isEmpty() && verdict->arguments().at(0).toUInt() == 0;
    if (!held) {
        // Refused, or no verdict in time: nothing of this request may stay behind.
        qCDebug(lcInhibit, "portal: Inhibit (flags %u) refused: %s; request %s closed", flags,
                qUtf8Printable(verdictText(verdict)), qUtf8Printable(handle));
        closeRequest(session, owner, handle);
        return nullptr;
    }
    qCDebug(lcInhibit, "portal: Inhibit (flags %u) held by %s, request %s", flags, qUtf8Printable(owner),
            qUtf8Printable(handle));
    return std::unique_ptr<PortalInhibitor>(new PortalInhibitor(session, owner, handle));
}

} // namespace dorvo
