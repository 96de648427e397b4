// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/InhibitionReadBack.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <memory>
#include <vector>

namespace dorvo {

namespace {

// Asks the desktop's power manager whether an inhibition has taken effect, in two stages. The
// lookup picks the first candidate service that has an owner and remembers that owner's unique
// name. The question is then turned into a list of method calls, sent one at a time: each positive
// answer sends the next call, and the first failure or denial ends the chain. The list, the
// position in it and the callback live in one shared record, which the pending answer keeps alive
// after the asking function has returned.
constexpr std::uint32_t kPortalFlags[] = {4, 8}; // suspend, idle: the flags the portal and the session manager share

// Whether PowerDevil's ListInhibitions answer (a(ss): application, reason) lists one given for `reason`.
bool listsReason(const QDBusMessage& reply, const QString& reason) {
    // An empty reply, or a first argument that is not a D-Bus array, counts as not listing the
    // reason; reading it as an array would be invalid.
    if (reply.arguments().isEmpty() || !reply.arguments().at(0).canConvert<QDBusArgument>()) {
        return false;
    }
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType) {
        return false;
    }
    bool found = false;
    list.beginArray();
    while (!list.atEnd()) {
        QString application;
        QString given;
        list.beginStructure();
        list >> application >> given;
        list.endStructure();
        // The application is read only to get past it: the reason alone decides. The loop goes on
        // after a match, so the array is read to its end before it is closed.
        found = found || given == reason;
    }
    list.endArray();
    return found;
}

} // namespace

std::optional<InhibitionReadBack> InhibitionReadBack::find(const QDBusConnection& session) {
    struct Candidate {
        Kind kind;
        const char* service;
    };
    // Order matters: the first service with an owner is the only one asked, even when several are
    // on the bus.
    const Candidate candidates[] = {
        {Kind::SessionManager, dbus::sessionManager::kService},
        {Kind::PolicyAgent, dbus::powerDevil::kAgentService},
        {Kind::PowerManagement, dbus::powerDevil::kInhibitService},
    };
    for (const Candidate& candidate : candidates) {
        if (QString owner = serviceOwner(session, candidate.service); !owner.isEmpty()) {
            return InhibitionReadBack(candidate.kind, session, candidate.service, owner);
        }
    }
    return std::nullopt;
}

void InhibitionReadBack::ask(std::uint32_t flags, const QString& reason, QObject* context,
                             std::function<void(Answer, const QString&)> done) const {
    // The calls to make, each answered by a boolean or a list; all must say "in force". Sent to the owner found, so
    // a successor under the well-known name (which knows nothing of the hold) is never asked.
    std::vector<QDBusMessage> calls;
    switch (kind_) {
    case Kind::SessionManager:
        // Flags 12 give two calls, for 4 and then 8; flags 4 give one. Other bits are ignored.
        for (std::uint32_t flag : kPortalFlags) {
            if ((flags & flag) != 0) {
                QDBusMessage call = QDBusMessage::createMethodCall(owner_, dbus::sessionManager::kPath,
                                                                   dbus::sessionManager::kInterface, "IsInhibited");
                call.setArguments({QVariant::fromValue(flag)});
                calls.push_back(call);
            }
        }
        break;
    case Kind::PolicyAgent:
        calls.push_back(QDBusMessage::createMethodCall(owner_, dbus::powerDevil::kAgentPath,
                                                       dbus::powerDevil::kAgentInterface, "ListInhibitions"));
        break;
    case Kind::PowerManagement:
        calls.push_back(QDBusMessage::createMethodCall(owner_, dbus::powerDevil::kInhibitPath,
                                                       dbus::powerDevil::kInhibitInterface, "HasInhibit"));
        break;
    }
    for (QDBusMessage& call : calls) {
        call.setAutoStartService(false);
    }

    struct Round {
        std::vector<QDBusMessage> calls;
        std::size_t next = 0;
        std::function<void(Answer, const QString&)> done;
    };
    auto round = std::make_shared<Round>(Round{std::move(calls), 0, std::move(done)});
    auto step = std::make_shared<std::function<void()>>();
    const Kind kind = kind_;
    QDBusConnection session = session_;
    const QString service = service_;
    // The chain holds itself only while a call is out: each answer drops the watcher that keeps it.
    *step = [round, weakStep = std::weak_ptr<std::function<void()>>(step), session, context, kind, reason,
             service]() mutable {
        // Getting here means no call failed or denied. With two calls, next goes 0, 1, 2, and the
        // third step finds 2 equal to the size and reports.
        if (round->next == round->calls.size()) {
            round->done(Answer::InForce, service + " confirms it");
            return;
        }
        const QDBusMessage& call = round->calls[round->next++];
        auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(call, kDBusTimeoutMs), context);
        // This succeeds because a strong reference exists while the step runs: the local one in
        // ask() for the first call, the previous answer's for later ones. Capturing a strong one
        // in the step itself would be a cycle that never frees.
        auto keep = weakStep.lock();
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, context,
            [round, keep, watcher, kind, reason, service, method = call.member()] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                // A timeout arrives here as an error message too. The remaining calls are not
                // sent, since one missing answer already rules out a full confirmation.
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    round->done(Answer::NoAnswer,
                                QStringLiteral("%1.%2 failed: %3").arg(service, method, watcher->error().message()));
                    return;
                }
                // The policy agent returns a list to search, the other two a boolean; a reply
                // without arguments counts as a no.
                const bool inForce = kind == Kind::PolicyAgent
                                         ? listsReason(reply, reason)
                                         : !reply.arguments().isEmpty() && reply.arguments().at(0).toBool();
                if (!inForce) {
                    round->done(Answer::NotInForce,
                                QStringLiteral("%1.%2 says it is not in force").arg(service, method));
                    return;
                }
                (*keep)();
            });
    };
    (*step)();
}

} // namespace dorvo
