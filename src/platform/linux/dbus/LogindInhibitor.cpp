// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dorvo {

LogindInhibitor::~LogindInhibitor() {
    ::close(fd_);
}

std::unique_ptr<LogindInhibitor> LogindInhibitor::take(const QDBusConnection& system, const QString& what,
                                                       const QString& who, const QString& why) {
    if (!serviceHasOwner(system, dbus::login1::kService)) {
        qCDebug(lcInhibit, "logind: %s is not on the system bus; not asked", dbus::login1::kService);
        return nullptr;
    }
    if (!system.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing)) {
        qCDebug(lcInhibit, "logind: the system bus connection cannot pass file descriptors; not asked");
        return nullptr;
    }
    int fd = -1;
    int dupError = 0;
    {
        // The reply message and the descriptor object each hold a copy of the lock's descriptor: both end with
        // this block, so the only copy left is our own duplicate.
        QDBusMessage call = QDBusMessage::createMethodCall(dbus::login1::kService, dbus::login1::kPath,
                                                           dbus::login1::kManagerInterface, QStringLiteral("Inhibit"));
        call.setArguments({what, who, why, QStringLiteral("block")});
        QDBusMessage reply = QDBusConnection(system).call(call, QDBus::Block, kDBusTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            qCDebug(lcInhibit, "logind: Inhibit(\"%s\") refused: error %s: %s", qUtf8Printable(what),
                    qUtf8Printable(reply.errorName()), qUtf8Printable(reply.errorMessage()));
            return nullptr;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("h")) {
            qCDebug(lcInhibit, "logind: Inhibit(\"%s\") refused: an answer of signature '%s'", qUtf8Printable(what),
                    qUtf8Printable(reply.signature()));
            return nullptr;
        }
        auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
        if (!lock.isValid()) {
            qCDebug(lcInhibit, "logind: Inhibit(\"%s\") answered without a valid descriptor", qUtf8Printable(what));
            return nullptr;
        }
        fd = ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        dupError = errno;
    }
    if (fd < 0) {
        qCDebug(lcInhibit, "logind: could not keep the lock's descriptor: %s", std::strerror(dupError));
        return nullptr;
    }
    qCDebug(lcInhibit, "logind: Inhibit(\"%s\") held", qUtf8Printable(what));
    return std::unique_ptr<LogindInhibitor>(new LogindInhibitor(fd));
}

} // namespace dorvo
