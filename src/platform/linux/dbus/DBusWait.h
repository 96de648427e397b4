// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace dorvo {

// Waits at most `timeoutMs` for the answer to `call` without running the event loop, so nothing else of the
// program runs meanwhile (QtDBus receives on a thread of its own). True when the answer (or an error) arrived.
bool waitForAnswer(const QDBusPendingCall& call, int timeoutMs);

// Sends `call` and waits at most kDBusTimeoutMs for its answer, which it returns. Absent when none came in time:
// the call then stays open (up to kLateAnswerTimeoutMs) and `onLate` gets its answer when it arrives, from the
// main loop, unless `context` is gone by then. For calls that take something: a late grant must be given back.
std::optional<QDBusMessage> callOrFollowLate(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                                             std::function<void(const QDBusMessage&)> onLate);

// Sends `call` without waiting. `done` gets its answer from the main loop, or absent once kDBusTimeoutMs passed
// without one; an answer after that (the call stays open up to kLateAnswerTimeoutMs) goes to `onLate` instead: a
// late grant must be given back. An error answer carries the error's name and text only (no sender). Neither is
// called once `context` is gone; then the answer, if one comes, is
// dropped where it arrives (a descriptor it carries is closed with it). Only the answer's handler keeps the
// message: nothing else holds a copy once it returns.
void callWithin(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                std::function<void(const std::optional<QDBusMessage>&)> done,
                std::function<void(const QDBusMessage&)> onLate);

// Why `answer` to a call of callOrFollowLate or callWithin is not the reply wanted, in words for the log: the service's
// error name and text, a reply of another kind, or no answer within kDBusTimeoutMs (absent).
QString answerFailure(const std::optional<QDBusMessage>& answer);

// Catches the first D-Bus signal `interface.name` that `service` emits on `path`, from the moment this object
// exists. The signal is received on a helper thread, so `wait` can block the main thread without running its
// event loop. Create it before the call that leads to the signal, so a quick signal is not missed.
class DBusSignalCatcher {
public:
    DBusSignalCatcher(QDBusConnection bus, QString service, QString path, QString interface, QString name);
    ~DBusSignalCatcher();
    DBusSignalCatcher(const DBusSignalCatcher&) = delete;
    DBusSignalCatcher& operator=(const DBusSignalCatcher&) = delete;

    // The signal's message, waiting at most `timeoutMs` for it; absent when it did not come in time.
    std::optional<QDBusMessage> wait(int timeoutMs);

private:
    class Receiver;
    struct State;

    QDBusConnection bus_;
    QString service_, path_, interface_, name_;
    std::shared_ptr<State> state_;
    std::unique_ptr<class QThread> thread_;
    Receiver* receiver_;
    bool connected_ = false;
};

} // namespace dorvo
