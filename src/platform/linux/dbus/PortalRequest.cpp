// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/PortalRequest.h"

#include "platform/linux/dbus/DBusNames.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <atomic>

namespace dorvo {

namespace portalrequest {

namespace {

// Sends one method call to the portal and turns whatever comes back into a single call of `done`.
// The constructor listens on a path computed from the bus name and a fresh token, then sends the
// call; the direct reply goes to `answered` and the later signal to `response`. Both can end in
// `finish`, and `finished_` makes whatever arrives afterwards a no-op. `handle_` and `owner_` say
// which request is followed and whom to send its Close to, so they have to be current whenever the
// request is destroyed.
std::atomic<unsigned> tokenCounter{0};

// Turns ":1.42" into "1_42", as an object path allows neither the colon nor dots: kind "request"
// and token "dorvo_3" give kPath + "/request/1_42/dorvo_3".
QString pathUnder(const QDBusConnection& session, const char* kind, const QString& token) {
    QString sender = session.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QString::fromLatin1(dbus::portal::kPath) + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') +
           sender + QLatin1Char('/') + token;
}

} // namespace

QString newToken() {
    return QStringLiteral("dorvo_%1").arg(++tokenCounter);
}

QString requestPath(const QDBusConnection& session, const QString& token) {
    return pathUnder(session, "request", token);
}

QString sessionPath(const QDBusConnection& session, const QString& token) {
    return pathUnder(session, "session", token);
}

void closeRequest(const QDBusConnection& session, const QString& owner, const QString& handle) {
    QDBusMessage close =
        QDBusMessage::createMethodCall(owner, handle, dbus::portal::kRequestInterface, QStringLiteral("Close"));
    // Closing must not start a service: a portal that is gone has no request left to close.
    close.setAutoStartService(false);
    QDBusConnection(session).send(close);
}

bool isHandle(const QDBusMessage& reply) {
    // "o" is the signature of exactly one object path, which is what lets `answered` read argument
    // 0 without a further check.
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("o");
}

} // namespace portalrequest

PortalRequest::PortalRequest(QDBusConnection session, const QString& interface, const QString& method,
                             QVariantList arguments, QVariantMap options, std::function<void(const Verdict&)> done)
    : session_(std::move(session)), done_(std::move(done)) {
    QString token = portalrequest::newToken();
    handle_ = portalrequest::requestPath(session_, token);
    // Only the well-known name is known so far; `answered` replaces it with the unique name that
    // replied.
    owner_ = QString::fromLatin1(dbus::portal::kService);
    subscribe(handle_);
    options.insert(QStringLiteral("handle_token"), token);
    // Comes after the token is inserted, since the list takes a copy of the map.
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::portal::kService, dbus::portal::kPath, interface, method);
    call.setArguments(arguments);
    // The watcher is a child of this request, so destroying the request also ends the wait for the
    // reply.
    auto* pending = new QDBusPendingCallWatcher(session_.asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        answered(pending->reply());
    });
}

PortalRequest::~PortalRequest() {
    unsubscribe();
    if (!finished_) {
        // Asked but not answered: the portal's dialog (if any) goes, and a late grant holds nothing for us.
        portalrequest::closeRequest(session_, owner_, handle_);
    }
}

void PortalRequest::subscribe(const QString& path) {
    unsubscribe();
    // The path is recorded only when the connection succeeded, so `unsubscribe` undoes just what
    // was made. Dropping the old path first keeps at most one subscription.
    if (session_.connect(QString::fromLatin1(dbus::portal::kService), path,
                         QString::fromLatin1(dbus::portal::kRequestInterface), QStringLiteral("Response"), this,
                         SLOT(response(QDBusMessage)))) {
        subscribed_ = path;
    }
}

void PortalRequest::unsubscribe() {
    if (subscribed_.isEmpty()) {
        return;
    }
    session_.disconnect(QString::fromLatin1(dbus::portal::kService), subscribed_,
                        QString::fromLatin1(dbus::portal::kRequestInterface), QStringLiteral("Response"), this,
                        SLOT(response(QDBusMessage)));
    subscribed_.clear();
}

void PortalRequest::answered(const QDBusMessage& reply) {
    // The Response may be handled before the direct reply; its verdict then stands.
    if (finished_) {
        return;
    }
    if (!portalrequest::isHandle(reply)) {
        Verdict failed;
        failed.failure = reply.type() == QDBusMessage::ErrorMessage
                             ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                             : QStringLiteral("an answer of signature '%1'").arg(reply.signature());
        // The request may exist all the same; nothing of it may stay behind.
        if (!reply.service().isEmpty()) {
            // A reply without a sender leaves the name set earlier in place.
            owner_ = reply.service();
        }
        portalrequest::closeRequest(session_, owner_, handle_);
        finish(failed);
        return;
    }
    owner_ = reply.service();
    QString named = qdbus_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    if (named != handle_) {
        // A portal that ignores handle_token: follow the handle it named (its Response cannot have gone by yet
        // for a question that waits on the user; a quicker one counts as no verdict, as silence always does).
        handle_ = named;
        subscribe(named);
    }
}

void PortalRequest::response(const QDBusMessage& message) {
    // Once the handle has changed, a signal from the earlier path no longer counts.
    if (finished_ || message.path() != handle_) {
        return;
    }
    Verdict verdict;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty()) {
        // `code` keeps its default kCallFailed here, so `granted()` is false.
        verdict.failure = QStringLiteral("a Response without a code");
    } else {
        verdict.code = arguments.at(0).toUInt();
        if (arguments.size() > 1) {
            verdict.results = qdbus_cast<QVariantMap>(arguments.at(1));
        }
    }
    finish(verdict);
}

void PortalRequest::finish(const Verdict& verdict) {
    // Set before `done` runs, so that destroying the request afterwards sends no Close for one
    // that already has its verdict.
    finished_ = true;
    unsubscribe();
    // `done` may destroy this request (later, never now: see deleteLater in the owners).
    auto done = done_;
    if (done) {
        done(verdict);
    }
}

} // namespace dorvo
