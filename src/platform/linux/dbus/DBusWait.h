// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace dorvo {

// Waits at most `timeoutMs` for the answer to `call` without running the event loop, so nothing else of the
// program runs meanwhile (QtDBus receives on a thread of its own). True when the answer (or an error) arrived.
bool waitForAnswer(const QDBusPendingCall& call, int timeoutMs);

// Sends `call` without waiting. `done` gets its answer from the main loop, or absent once kDBusTimeoutMs passed
// without one; an answer after that (the call stays open up to kLateAnswerTimeoutMs) goes to `onLate` instead: a
// late grant must be given back. An error answer carries the error's name and text only (no sender). Neither is
// called once `context` is gone; then the answer, if one comes, is dropped where it arrives (a descriptor it
// carries is closed with it). Only the answer's handler keeps the message: nothing else holds a copy once it
// returns.
void callWithin(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                std::function<void(const std::optional<QDBusMessage>&)> done,
                std::function<void(const QDBusMessage&)> onLate);

// Why `answer` to a call of callWithin is not the reply wanted, in words for the log: the service's error name and
// text, a reply of another kind, or no answer within kDBusTimeoutMs (absent).
QString answerFailure(const std::optional<QDBusMessage>& answer);

} // namespace dorvo
