// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/LogindInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusWait.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dorvo {

// Takes a logind lock and keeps it as an owned file descriptor. The request is refused up front if
// it cannot work; otherwise the answer is checked in stages, and each failure hands the callback
// null. Only a successfully duplicated descriptor reaches the constructor, so the destructor can
// close it without a check.
LogindInhibitor::~LogindInhibitor() {
    ::close(fd_);
}

bool LogindInhibitor::take(const QDBusConnection& system, const QString& what, const QString& who, const QString& why,
                           QObject* context, Done done) {
    // Both checks come before the callback is moved into the handler, so a false return means that
    // no call was sent and the callback will not run.
    if (!serviceHasOwner(system, dbus::login1::kService)) {
        qCDebug(lcInhibit, "logind: %s is not on the system bus; not asked", dbus::login1::kService);
        return false;
    }
    if (!system.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing)) {
        qCDebug(lcInhibit, "logind: the system bus connection cannot pass file descriptors; not asked");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::login1::kService, dbus::login1::kPath,
                                                       dbus::login1::kManagerInterface, QStringLiteral("Inhibit"));
    call.setArguments({what, who, why, QStringLiteral("block")});
    // The reply message and the descriptor object each hold a copy of the lock's descriptor: both end with the
    // answer's handler, so the only copy left is our own duplicate. A late lock ends with its message the same way.
    callWithin(
        system, call, context,
        [what, done = std::move(done)](const std::optional<QDBusMessage>& reply) {
            // An absent reply and an error reply are treated alike: no lock was obtained.
            if (!reply || reply->type() == QDBusMessage::ErrorMessage) {
                qCDebug(lcInhibit, "logind: Inhibit(\"%s\") refused: %s", qUtf8Printable(what),
                        qUtf8Printable(answerFailure(reply)));
                done(nullptr);
                return;
            }
            // The signature must be exactly one descriptor; this also guarantees that the first
            // argument read below exists.
            if (reply->type() != QDBusMessage::ReplyMessage || reply->signature() != QLatin1String("h")) {
                qCDebug(lcInhibit, "logind: Inhibit(\"%s\") refused: an answer of signature '%s'", qUtf8Printable(what),
                        qUtf8Printable(reply->signature()));
                done(nullptr);
                return;
            }
            int fd = -1;
            int dupError = 0;
            {
                auto lock = qdbus_cast<QDBusUnixFileDescriptor>(reply->arguments().at(0));
                if (!lock.isValid()) {
                    qCDebug(lcInhibit, "logind: Inhibit(\"%s\") answered without a valid descriptor",
                            qUtf8Printable(what));
                    done(nullptr);
                    return;
                }
                // The duplicate gets the lowest free number from 3 up, clear of the standard
                // streams. Close-on-exec keeps a program we start from inheriting a copy, which
                // would hold the lock after ours is closed.
                fd = ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                // Saved at once, because closing the temporary descriptor at the end of this block
                // may overwrite errno. The value means something only if the duplication failed.
                dupError = errno;
            }
            if (fd < 0) {
                qCDebug(lcInhibit, "logind: could not keep the lock's descriptor: %s", std::strerror(dupError));
                done(nullptr);
                return;
            }
            qCDebug(lcInhibit, "logind: Inhibit(\"%s\") held", qUtf8Printable(what));
            // The constructor is private, so std::make_unique could not call it.
            done(std::unique_ptr<LogindInhibitor>(new LogindInhibitor(fd)));
        },
        [what](const QDBusMessage&) {
            qCDebug(lcInhibit, "logind: late answer to Inhibit(\"%s\"); its lock, if any, is closed with it",
                    qUtf8Printable(what));
        });
    // True says only that the request is out; whether the lock was granted is told through the
    // callback.
    return true;
}

} // namespace dorvo
