// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QObject;

namespace dorvo {

// Asks the desktop's own power manager whether an idle or suspend inhibition is in force, where one can be asked:
//   GNOME:  the session manager's IsInhibited, once for each of the portal's flags (suspend 4, idle 8);
//   KDE:    PowerDevil's policy agent, whose ListInhibitions must list one with our reason;
//   others: the freedesktop power management's HasInhibit.
// The portal answers for its backend, and a backend may say yes before the power manager has taken the inhibition,
// or while it refuses it; this is the desktop's own word. Main thread only.
class InhibitionReadBack {
public:
    enum class Answer {
        InForce,
        NotInForce,
        NoAnswer, // the service failed or did not answer in time: it neither confirms nor denies
    };

    // The service to ask on `session`; absent when none of them is on the bus. Only the bus daemon is asked
    // (NameHasOwner): a service that is not running is never started.
    static std::optional<InhibitionReadBack> find(const QDBusConnection& session);

    // The well-known name asked, and the unique name that owned it when found.
    const QString& service() const { return service_; }
    const QString& owner() const { return owner_; }

    // Asks whether a hold on the portal's `flags` given for `reason` is in force. Never waits: `done` gets the answer
    // once, from the main loop, each call waiting at most kDBusTimeoutMs; nothing is called once `context` is gone.
    void ask(std::uint32_t flags, const QString& reason, QObject* context,
             std::function<void(Answer, const QString& how)> done) const;

private:
    enum class Kind { SessionManager, PolicyAgent, PowerManagement };
    InhibitionReadBack(Kind kind, QDBusConnection session, QString service, QString owner)
        : kind_(kind), session_(std::move(session)), service_(std::move(service)), owner_(std::move(owner)) {}

    Kind kind_;
    QDBusConnection session_;
    QString service_;
    QString owner_;
};

} // namespace dorvo
