/*
 * Obtains an inhibit hold from the GNOME session manager over D-Bus and gives it back. take()
 * makes a blocking call and wraps the cookie from the reply in an object; the destructor returns
 * that same cookie. An object therefore exists only for a hold that was granted.
 */
#include "platform/linux/SessionManagerInhibitor.h"

#include "platform/linux/DBusService.h"

#include <QDBusMessage>

namespace dorvo {

namespace {

const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInterface = QStringLiteral("org.gnome.SessionManager");

} // namespace

SessionManagerInhibitor::SessionManagerInhibitor(QDBusConnection session, std::uint32_t cookie)
    : session_(std::move(session)), cookie_(cookie) {}

SessionManagerInhibitor::~SessionManagerInhibitor() {
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Uninhibit"));
    uninhibit.setArguments({QVariant::fromValue(cookie_)});
    // Ending a hold must not make the bus start a session manager that is not running.
    uninhibit.setAutoStartService(false);
    // Sent without waiting for an answer, so destruction does not block.
    session_.send(uninhibit);
}

std::unique_ptr<SessionManagerInhibitor> SessionManagerInhibitor::take(const QDBusConnection& session,
                                                                       std::uint32_t flags, const QString& appId,
                                                                       const QString& reason) {
    // Checked first because a method call may otherwise start the service through the bus.
    if (!serviceHasOwner(session, kService)) {
        return nullptr;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    // No toplevel window: the hold belongs to the application, not to one of its windows.
    call.setArguments({appId, QVariant::fromValue(0u), reason, QVariant::fromValue(flags)});
    QDBusMessage reply = QDBusConnection(session).call(call, QDBus::Block, kDBusTimeoutMs);
    // A refusal or timeout comes back as another message type. The signature check ensures one
    // unsigned argument, so at(0) below is in range.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) {
        return nullptr;
    }
    return std::unique_ptr<SessionManagerInhibitor>(
        new SessionManagerInhibitor(session, reply.arguments().at(0).toUInt()));
}

} // namespace dorvo
