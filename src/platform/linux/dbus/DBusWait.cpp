// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DBusWait.h"

#include "platform/linux/dbus/DBusService.h"

#include <QDBusError>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <utility>

namespace dorvo {

bool waitForAnswer(const QDBusPendingCall& call, int timeoutMs) {
    // QDBusPendingCall offers no bounded wait: look at it often. An answer usually comes within a few
    // milliseconds, and the wait ends with it.
    QDeadlineTimer deadline(timeoutMs);
    while (!call.isFinished()) {
        if (deadline.hasExpired()) {
            return call.isFinished();
        }
        QThread::usleep(500);
    }
    return true;
}

// Receives the answer to one call of callWithin, and the end of its wait; goes once the call is answered.
class CallAnswer : public QObject {
    Q_OBJECT
public:
    CallAnswer(QObject* context, std::function<void(const std::optional<QDBusMessage>&)> done,
               std::function<void(const QDBusMessage&)> onLate)
        : context_(context), done_(std::move(done)), onLate_(std::move(onLate)) {
        wait_.setSingleShot(true);
        connect(&wait_, &QTimer::timeout, this, [this] {
            if (waiting_) {
                waiting_ = false;
                if (context_) {
                    done_(std::nullopt);
                }
            }
        });
        wait_.start(kDBusTimeoutMs);
    }

public slots:
    void reply(const QDBusMessage& message) { answer(message); }
    // QtDBus hands the error over without its message: the answer keeps the error's name and text.
    void error(const QDBusError& error) { answer(QDBusMessage::createError(error)); }

private:
    void answer(const QDBusMessage& message) {
        wait_.stop();
        deleteLater();
        if (!context_) {
            return;
        }
        if (std::exchange(waiting_, false)) {
            done_(message);
        } else if (onLate_) {
            onLate_(message);
        }
    }

    QPointer<QObject> context_;
    std::function<void(const std::optional<QDBusMessage>&)> done_;
    std::function<void(const QDBusMessage&)> onLate_;
    QTimer wait_;
    bool waiting_ = true;
};

void callWithin(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                std::function<void(const std::optional<QDBusMessage>&)> done,
                std::function<void(const QDBusMessage&)> onLate) {
    auto* answer = new CallAnswer(context, std::move(done), std::move(onLate));
    if (!QDBusConnection(bus).callWithCallback(call, answer, SLOT(reply(QDBusMessage)), SLOT(error(QDBusError)),
                                               kLateAnswerTimeoutMs)) {
        // Not sent (no bus): answered with the connection's error, from the main loop.
        QDBusError failed = QDBusConnection(bus).lastError();
        QMetaObject::invokeMethod(
            answer, [answer, failed] { answer->error(failed); }, Qt::QueuedConnection);
    }
}

QString answerFailure(const std::optional<QDBusMessage>& answer) {
    if (!answer) {
        return QStringLiteral("no answer within %1 ms").arg(kDBusTimeoutMs);
    }
    if (answer->type() == QDBusMessage::ErrorMessage) {
        return QStringLiteral("error %1: %2").arg(answer->errorName(), answer->errorMessage());
    }
    if (answer->type() == QDBusMessage::ReplyMessage) {
        return QStringLiteral("a reply of signature '%1'").arg(answer->signature());
    }
    return QStringLiteral("a message of type %1").arg(int(answer->type()));
}

} // namespace dorvo

#include "DBusWait.moc"
