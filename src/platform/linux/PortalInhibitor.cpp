/*
 * Takes and releases a hold through the desktop portal, where the hold lives as long as a request
 * object on the bus. Taking it is a blocking call that returns that object's path; the destructor
 * sends Close to the path. The same Close serves when the call times out, on a path worked out
 * from the token sent with it.
 */
#include "platform/linux/PortalInhibitor.h"

#include "platform/linux/DBusService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <atomic>

namespace dorvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Gives each call in this process its own token, so two holds never share a request path: the
// first is dorvo_1, the next dorvo_2.
std::atomic<unsigned> tokenCounter{0};

// Sends Close without waiting for a reply, so a destructor never blocks on the portal. Auto-start
// is off because a portal that has gone has no hold left to release.
void closeRequest(const QDBusConnection& session, const QString& handle) {
    QDBusMessage close = QDBusMessage::createMethodCall(kService, handle, kRequestInterface, QStringLiteral("Close"));
    close.setAutoStartService(false);
    QDBusConnection(session).send(close);
}

} // namespace

PortalInhibitor::PortalInhibitor(QDBusConnection session, QString handle)
    : session_(std::move(session)), handle_(std::move(handle)) {}

PortalInhibitor::~PortalInhibitor() {
    closeRequest(session_, handle_);
}

std::unique_ptr<PortalInhibitor> PortalInhibitor::take(const QDBusConnection& session, std::uint32_t flags,
                                                       const QString& reason) {
    if (!serviceHasOwner(session, kService)) {
        return nullptr;
    }
    QString token = QStringLiteral("dorvo_%1").arg(++tokenCounter);
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), reason}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call.setArguments({QString(), QVariant::fromValue(flags), options});
    QDBusMessage reply = QDBusConnection(session).call(call, QDBus::Block, kDBusTimeoutMs);
    // The signature check ensures there is a first argument and that it is an object path before
    // it is read.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("o")) {
        return std::unique_ptr<PortalInhibitor>(
            new PortalInhibitor(session, qdbus_cast<QDBusObjectPath>(reply.arguments().at(0)).path()));
    }
    // For example, the unique name ":1.42" becomes "1_42", and with token dorvo_3 the path ends in
    // /request/1_42/dorvo_3.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
        // The portal may still take the hold after we stopped waiting. Its request object's path is known
        // beforehand (our unique name and the token), so close it: a late hold is released at once.
        QString sender = session.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        closeRequest(session, kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);
    }
    return nullptr;
}

} // namespace dorvo
