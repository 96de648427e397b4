/*
 * Keeps the screen saver off through the session bus's ScreenSaver service, which identifies a
 * hold by a number, the cookie. Taking a hold is a blocking call that returns the cookie; the
 * destructor sends it back on the same connection to end the hold.
 */
#include "platform/linux/ScreenSaverInhibitor.h"

#include "platform/linux/DBusService.h"

#include <QDBusMessage>

namespace dorvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection session, std::uint32_t cookie)
    : session_(std::move(session)), cookie_(cookie) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    // The cookie travels as an unsigned 32-bit value, the D-Bus type "u" in which it was received.
    uninhibit.setArguments({QVariant::fromValue(cookie_)});
    // Releasing must not launch a service that has since exited, as a fresh one wouldn't know this
    // cookie.
    uninhibit.setAutoStartService(false);
    session_.send(uninhibit);
}

std::unique_ptr<ScreenSaverInhibitor> ScreenSaverInhibitor::take(const QDBusConnection& session,
                                                                 const QString& application, const QString& reason) {
    if (!serviceHasOwner(session, kService)) {
        return nullptr;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call.setArguments({application, reason});
    QDBusMessage reply = QDBusConnection(session).call(call, QDBus::Block, kDBusTimeoutMs);
    // An error, a timeout or a reply of another type yields null, so an object exists only with a
    // cookie the service issued.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) {
        return nullptr;
    }
    return std::unique_ptr<ScreenSaverInhibitor>(new ScreenSaverInhibitor(session, reply.arguments().at(0).toUInt()));
}

} // namespace dorvo
