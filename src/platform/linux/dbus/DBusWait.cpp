// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DBusWait.h"

#include "platform/linux/dbus/DBusService.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>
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

std::optional<QDBusMessage> callOrFollowLate(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                                             std::function<void(const QDBusMessage&)> onLate) {
    QDBusPendingCall pending = QDBusConnection(bus).asyncCall(call, kLateAnswerTimeoutMs);
    if (waitForAnswer(pending, kDBusTimeoutMs)) {
        return pending.reply();
    }
    auto* late = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(late, &QDBusPendingCallWatcher::finished, late, [late, onLate = std::move(onLate)] {
        late->deleteLater();
        if (onLate) {
            onLate(late->reply());
        }
    });
    return std::nullopt;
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

struct DBusSignalCatcher::State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<QDBusMessage> message;
};

class DBusSignalCatcher::Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

public slots:
    void receive(const QDBusMessage& message) {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->message) {
                return;
            }
            state_->message = message;
        }
        state_->arrived.notify_all();
    }

private:
    std::shared_ptr<State> state_;
};

DBusSignalCatcher::DBusSignalCatcher(QDBusConnection bus, QString service, QString path, QString interface,
                                     QString name)
    : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)), interface_(std::move(interface)),
      name_(std::move(name)), state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()),
      receiver_(new Receiver(state_)) {
    // The receiver lives on the helper thread, where QtDBus delivers the signal; it goes when the thread ends.
    receiver_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, receiver_, &QObject::deleteLater);
    thread_->start();
    connected_ = bus_.connect(service_, path_, interface_, name_, receiver_, SLOT(receive(QDBusMessage)));
}

DBusSignalCatcher::~DBusSignalCatcher() {
    if (connected_) {
        bus_.disconnect(service_, path_, interface_, name_, receiver_, SLOT(receive(QDBusMessage)));
    }
    thread_->quit();
    thread_->wait();
}

std::optional<QDBusMessage> DBusSignalCatcher::wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return state_->message.has_value(); });
    return state_->message;
}

} // namespace dorvo

#include "DBusWait.moc"
