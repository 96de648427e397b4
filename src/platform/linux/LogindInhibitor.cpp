/*
 * Holds a logind "block" lock as an open file descriptor, since logind keeps such a lock until the
 * last copy of its descriptor is closed. The factory asks for the lock, duplicates the descriptor
 * from the reply and gives the duplicate to the new object, whose destructor closes it. A failed
 * step yields null.
 */
#include "platform/linux/LogindInhibitor.h"

#include "platform/linux/DBusService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace dorvo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

} // namespace

LogindInhibitor::~LogindInhibitor() {
    ::close(fd_);
}

std::unique_ptr<LogindInhibitor> LogindInhibitor::take(const QDBusConnection& system, const QString& what,
                                                       const QString& who, const QString& why) {
    // The lock arrives as a descriptor, so a bus connection that can't pass descriptors is turned
    // down before logind is asked.
    if (!serviceHasOwner(system, kService) ||
        !system.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing)) {
        return nullptr;
    }
    int fd = -1;
    {
        // The reply message and the descriptor object each hold a copy of the lock's descriptor: both end with
        // this block, so the only copy left is our own duplicate.
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call.setArguments({what, who, why, QStringLiteral("block")});
        QDBusMessage reply = QDBusConnection(system).call(call, QDBus::Block, kDBusTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("h")) {
            return nullptr;
        }
        auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        if (!lock.isValid()) {
            return nullptr;
        }
        // The duplicate gets a number of 3 or more, clear of the standard streams, and closes on
        // exec, so a started program can't inherit it and prolong the lock.
        fd = ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    }
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<LogindInhibitor>(new LogindInhibitor(fd));
}

} // namespace dorvo
