// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/PortalInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/DBusWait.h"
#include "platform/linux/dbus/PortalRequest.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <optional>

namespace dorvo {

namespace {

using dbus::portal::kPath;
using dbus::portal::kRequestInterface;
using dbus::portal::kService;

using portalrequest::closeRequest;
using portalrequest::isHandle;
using portalrequest::requestPath;

// The backend's verdict in words: the portal's Response codes.
QString verdictText(const std::optional<QDBusMessage>& verdict) {
    if (!verdict) {
        return QStringLiteral("no verdict from the desktop's backend within %1 ms")
            .arg(PortalInhibitor::kResponseWaitMs);
    }
    if (verdict->arguments().isEmpty()) {
        return QStringLiteral("a Response without a code");
    }
    std::uint32_t code = verdict->arguments().at(0).toUInt();
    switch (code) {
    case 0:
        return QStringLiteral("held");
    case 1:
        return QStringLiteral("Response 1: cancelled");
    case 2:
        // The portal answers so for a backend that failed or refused; the backend's own words stay in the
        // portal's log.
        return QStringLiteral("Response 2: the desktop's backend refused or failed");
    default:
        return QStringLiteral("Response %1").arg(code);
    }
}

} // namespace

PortalInhibitor::PortalInhibitor(QDBusConnection session, QString owner, QString handle)
    : session_(std::move(session)), owner_(std::move(owner)), handle_(std::move(handle)) {}

PortalInhibitor::~PortalInhibitor() {
    closeRequest(session_, owner_, handle_);
}

// One Inhibit call followed to its verdict: the Response is subscribed on the predicted path before the call goes
// out, the handle awaited kDBusTimeoutMs, the verdict kResponseWaitMs more. Goes once it has answered.
class PortalAsking : public QObject {
    Q_OBJECT
public:
    PortalAsking(QDBusConnection session, std::uint32_t flags, QObject* context, PortalInhibitor::Done done)
        : QObject(context), session_(std::move(session)), flags_(flags), done_(std::move(done)) {
        wait_.setSingleShot(true);
        connect(&wait_, &QTimer::timeout, this, [this] { decide(std::nullopt); });
    }
    ~PortalAsking() override { unsubscribe(); }

    void ask(const QString& reason, QObject* context) {
        QString token = portalrequest::newToken();
        expected_ = requestPath(session_, token);
        subscribe(expected_);
        QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), reason}};
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, dbus::portal::kInhibitInterface, QStringLiteral("Inhibit"));
        call.setArguments({QString(), QVariant::fromValue(flags_), options});
        // When the portal answers only after we stopped waiting, close the request it made then, when it surely
        // exists (a Close sent now could come before the request and find nothing).
        callWithin(
            session_, call, context,
            [self = QPointer<PortalAsking>(this)](const std::optional<QDBusMessage>& answer) {
                if (self) {
                    self->answered(answer);
                }
            },
            [session = session_, expected = expected_](const QDBusMessage& late) {
                if (isHandle(late)) {
                    QString handle = qdbus_cast<QDBusObjectPath>(late.arguments().at(0)).path();
                    qCDebug(lcInhibit, "portal: late answer to Inhibit; closing its request %s",
                            qUtf8Printable(handle));
                    closeRequest(session, late.service(), handle);
                } else {
                    // An error names no sender: the request, if the portal made one, is closed where it was asked.
                    qCDebug(lcInhibit, "portal: late answer to Inhibit (%s); closing request %s",
                            qUtf8Printable(answerFailure(late)), qUtf8Printable(expected));
                    closeRequest(session, late.service().isEmpty() ? QString::fromLatin1(kService) : late.service(),
                                 expected);
                }
            });
    }

public slots:
    void response(const QDBusMessage& message) {
        if (handle_.isEmpty()) {
            // Before the portal's answer named the request: kept until it does.
            if (message.path() == expected_ && !early_) {
                early_ = message;
            }
            return;
        }
        if (message.path() == handle_) {
            decide(message);
        }
    }

private:
    void answered(const std::optional<QDBusMessage>& answer) {
        if (!answer || !isHandle(*answer)) {
            qCDebug(lcInhibit, "portal: Inhibit (flags %u) refused: %s", flags_, qUtf8Printable(answerFailure(answer)));
            finish(nullptr);
            return;
        }
        owner_ = answer->service();
        handle_ = qdbus_cast<QDBusObjectPath>(answer->arguments().at(0)).path();
        if (handle_ != expected_) {
            // A portal that ignores handle_token: its Response may already have gone by, so follow the handle it
            // named and count silence as refusal, as always.
            subscribe(handle_);
        } else if (early_) {
            decide(early_);
            return;
        }
        wait_.start(PortalInhibitor::kResponseWaitMs);
    }

    void decide(const std::optional<QDBusMessage>& verdict) {
        if (finished_) {
            return;
        }
        wait_.stop();
        bool held = verdict && !verdict->arguments().isEmpty() && verdict->arguments().at(0).toUInt() == 0;
        if (!held) {
            // Refused, or no verdict in time: nothing of this request may stay behind.
            qCDebug(lcInhibit, "portal: Inhibit (flags %u) refused: %s; request %s closed", flags_,
                    qUtf8Printable(verdictText(verdict)), qUtf8Printable(handle_));
            closeRequest(session_, owner_, handle_);
            finish(nullptr);
            return;
        }
        qCDebug(lcInhibit, "portal: Inhibit (flags %u) held by %s, request %s", flags_, qUtf8Printable(owner_),
                qUtf8Printable(handle_));
        finish(std::unique_ptr<PortalInhibitor>(new PortalInhibitor(session_, owner_, handle_)));
    }

    void finish(std::unique_ptr<PortalInhibitor> hold) {
        finished_ = true;
        unsubscribe();
        deleteLater();
        PortalInhibitor::Done done = std::move(done_);
        done(std::move(hold));
    }

    void subscribe(const QString& path) {
        unsubscribe();
        if (session_.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                             SLOT(response(QDBusMessage)))) {
            subscribed_ = path;
        }
    }

    void unsubscribe() {
        if (!subscribed_.isEmpty()) {
            session_.disconnect(kService, subscribed_, kRequestInterface, QStringLiteral("Response"), this,
                                SLOT(response(QDBusMessage)));
            subscribed_.clear();
        }
    }

    QDBusConnection session_;
    std::uint32_t flags_;
    PortalInhibitor::Done done_;
    QString expected_;
    QString owner_;
    QString handle_;
    QString subscribed_;
    std::optional<QDBusMessage> early_;
    QTimer wait_;
    bool finished_ = false;
};

bool PortalInhibitor::take(const QDBusConnection& session, std::uint32_t flags, const QString& reason, QObject* context,
                           Done done) {
    if (!serviceHasOwner(session, kService)) {
        qCDebug(lcInhibit, "portal: %s is not on the session bus; not asked", kService);
        return false;
    }
    auto* asking = new PortalAsking(session, flags, context, std::move(done));
    asking->ask(reason, context);
    return true;
}

} // namespace dorvo

#include "PortalInhibitor.moc"
