// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QString>

namespace dorvo {

// The longest any backend waits for a D-Bus answer; a service that takes longer counts as absent.
constexpr int kDBusTimeoutMs = 250;
// How long a question that nothing waits for stays open (a read whose answer is applied whenever it comes): a
// service stopped or busy for a while is heard once it goes on.
constexpr int kUnwaitedAnswerTimeoutMs = 60000;
// How long a call whose answer we stopped waiting for stays open: a hold granted that late is still released
// when its answer arrives.
constexpr int kLateAnswerTimeoutMs = 120000;

// Whether `name` has an owner on `bus` now. Asks the bus daemon itself (which answers at once), never the
// service, so a missing service costs no timeout. False when the bus is not connected.
bool serviceHasOwner(const QDBusConnection& bus, const QString& name);
// The unique name that owns `name` on `bus` now; empty when none (or the bus is not connected).
QString serviceOwner(const QDBusConnection& bus, const QString& name);

} // namespace dorvo

namespace dorvo {

// Whether a call failed for want of an answer (no reply in time, the service gone, no bus), as opposed to the
// service answering with an error of its own.
bool unansweredCall(const QDBusError& error);

} // namespace dorvo
