// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/PortalRemoteDesktop.h"

#include "platform/linux/dbus/PortalRequest.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace dorvo {

namespace {

using dbus::portal::kPath;
using dbus::portal::kRemoteDesktopInterface;
using dbus::portal::kService;
using dbus::portal::kSessionInterface;

// The portal answers a property read at once; one that hangs leaves the pointer unoffered meanwhile.
constexpr int kPropertyTimeoutMs = 2000;
// A move is sent without waiting; its answer only tells whether the session still stands.
constexpr int kMoveTimeoutMs = 5000;

// Delivers the session's Closed signal to a function (QtDBus delivers signals to slots only).
class SignalRelay : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> handler;

public slots:
    void relay(const QDBusMessage& message) {
        if (handler) {
            handler(message);
        }
    }
};

const char* stateName(PortalRemoteDesktop::State state) {
    switch (state) {
    case PortalRemoteDesktop::State::Idle:
        return "idle";
    case PortalRemoteDesktop::State::Asking:
        return "asking";
    case PortalRemoteDesktop::State::Running:
        return "running";
    case PortalRemoteDesktop::State::Declined:
        return "declined";
    case PortalRemoteDesktop::State::Ended:
        return "ended";
    case PortalRemoteDesktop::State::Failed:
        return "failed";
    }
    return "?";
}

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(QDBusConnection session, std::filesystem::path tokenFile)
    : bus_(std::move(session)), context_(std::make_unique<SignalRelay>()), token_(std::move(tokenFile)) {
    lingerTimer_ = std::make_unique<QTimer>();
    lingerTimer_->setSingleShot(true);
    lingerTimer_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(lingerTimer_.get(), &QTimer::timeout, context_.get(), [this] {
        qCDebug(lcWayland, "portal pointer: no moves wanted for %.0f s; the session ends", lingerSeconds_);
        endSession();
        changed();
    });
    static_cast<SignalRelay*>(context_.get())->handler = [this](const QDBusMessage& message) {
        if (message.path() == session_) {
            sessionClosed();
        }
    };
    if (!bus_.isConnected()) {
        notOffered_ = QStringLiteral("There is no session bus to reach the desktop portal.");
        return;
    }
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString&, const QString&) {
                         // A session and its questions belong to the portal that made them.
                         dropRequest();
                         session_.clear();
                         owner_.clear();
                         lingerTimer_->stop();
                         state_ = State::Idle;
                         checkOffered();
                         changed();
                     });
    checkOffered();
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    endSession();
}

void PortalRemoteDesktop::checkOffered() {
    offered_ = false;
    unsigned check = ++offerChecks_;
    // Only a portal that runs is asked: it is never started on Dorvo's account (the bus would start it on the
    // first call), and a later start is seen as its name's owner change. Nothing waits for either answer.
    notOffered_ = QStringLiteral("The desktop portal is not running.");
    QDBusMessage owned =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned << QString::fromLatin1(kService);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(owned, kPropertyTimeoutMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, check](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         QDBusPendingReply<bool> reply = *call;
                         if (check != offerChecks_) {
                             return;
                         }
                         if (reply.isError() || !reply.value()) {
                             changed();
                             return;
                         }
                         readProperties(check);
                     });
}

void PortalRemoteDesktop::readProperties(unsigned check) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    get << QString::fromLatin1(kRemoteDesktopInterface);
    get.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kPropertyTimeoutMs), context_.get());
    QObject::connect(
        call, &QDBusPendingCallWatcher::finished, context_.get(), [this, check](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (check != offerChecks_) {
                return;
            }
            QDBusPendingReply<QVariantMap> properties = *call;
            if (properties.isError()) {
                qCDebug(lcWayland, "portal pointer: no remote desktop: %s",
                        qUtf8Printable(properties.error().message()));
                notOffered_ = QStringLiteral("The desktop portal offers no remote desktop.");
            } else if ((properties.value().value(QStringLiteral("AvailableDeviceTypes")).toUInt() & kPointerDevice) ==
                       0) {
                notOffered_ = QStringLiteral("The desktop portal's remote desktop offers no pointer.");
            } else {
                offered_ = true;
                version_ = properties.value().value(QStringLiteral("version")).toUInt();
                notOffered_.clear();
                qCDebug(lcWayland, "portal pointer: remote desktop version %u", version_);
            }
            changed();
            // A shift that wanted moves before the answer came asks now.
            if (offered_ && movesWanted_) {
                begin();
            }
        });
}

MechanismStatus PortalRemoteDesktop::status() const {
    if (!offered_) {
        return MechanismStatus::unavailable(kMechanism, notOffered_.toStdString());
    }
    switch (state_) {
    case State::Idle:
    case State::Running:
        return MechanismStatus::availableThrough(kMechanism);
    case State::Asking:
        return MechanismStatus::unavailable(
            kMechanism, "Waiting for your consent: the desktop asks in a dialog of its own whether Dorvo may control "
                        "the pointer.");
    case State::Declined:
        return MechanismStatus::unavailable(
            kMechanism, "You declined the desktop's request to let Dorvo control the pointer, so he does not move "
                        "it. He asks again when you next start a shift yourself.");
    case State::Ended:
        return MechanismStatus::unavailable(
            kMechanism, "The desktop ended Dorvo's remote control of the pointer, so he does not move it. He asks "
                        "again when you next start a shift yourself.");
    case State::Failed:
        // Why it failed is in the debug log (the state change logs it).
        return MechanismStatus::unavailable(kMechanism, "The desktop portal could not start a remote control "
                                                        "session, so Dorvo does not move the pointer. He asks "
                                                        "again when you next start a shift yourself.");
    }
    return MechanismStatus::unavailable(kMechanism, "");
}

bool PortalRemoteDesktop::heldBack() const {
    return offered_ && state_ != State::Idle && state_ != State::Running;
}

void PortalRemoteDesktop::setState(State state, QString detail) {
    if (state != state_) {
        qCDebug(lcWayland, "portal pointer: %s -> %s%s%s", stateName(state_), stateName(state),
                detail.isEmpty() ? "" : ": ", qUtf8Printable(detail));
    }
    state_ = state;
}

void PortalRemoteDesktop::dropRequest() {
    // A request may end from inside its own verdict: it goes from the main loop, later.
    if (request_) {
        request_.release()->deleteLater();
    }
}

void PortalRemoteDesktop::begin() {
    if (!offered_ || state_ != State::Idle) {
        return;
    }
    setState(State::Asking);
    // The texts follow from the main loop (never from inside a call to this object).
    QTimer::singleShot(0, context_.get(), [this] { changed(); });
    QString sessionToken = portalrequest::newToken();
    QString expected = portalrequest::sessionPath(bus_, sessionToken);
    request_ = std::make_unique<PortalRequest>(
        bus_, kRemoteDesktopInterface, QStringLiteral("CreateSession"), QVariantList{},
        QVariantMap{{QStringLiteral("session_handle_token"), sessionToken}},
        [this, expected](const PortalRequest::Verdict& verdict) {
            dropRequest();
            if (!verdict.granted()) {
                refused(QStringLiteral("CreateSession"), verdict.code, verdict.failure);
                return;
            }
            QString handle = verdict.results.value(QStringLiteral("session_handle")).toString();
            session_ = handle.isEmpty() ? expected : handle;
            owner_ = QString::fromLatin1(kService);
            // Closed is watched from the session's first moment; the desktop may end it at any step.
            bus_.connect(kService, session_, kSessionInterface, QStringLiteral("Closed"), context_.get(),
                         SLOT(relay(QDBusMessage)));
            selectDevices();
        });
}

void PortalRemoteDesktop::selectDevices() {
    QVariantMap options{{QStringLiteral("types"), QVariant::fromValue(kPointerDevice)}};
    if (keepsAnswer()) {
        // The answer is kept until the user withdraws it; a kept answer is offered, and one the portal no longer
        // honours brings its dialog back.
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
        if (std::optional<std::string> token = token_.load()) {
            options.insert(QStringLiteral("restore_token"), QString::fromStdString(*token));
            qCDebug(lcWayland, "portal pointer: the kept answer is offered");
        }
    }
    request_ =
        std::make_unique<PortalRequest>(bus_, kRemoteDesktopInterface, QStringLiteral("SelectDevices"),
                                        QVariantList{QVariant::fromValue(QDBusObjectPath(session_))}, options,
                                        [this](const PortalRequest::Verdict& verdict) {
                                            dropRequest();
                                            if (!verdict.granted()) {
                                                refused(QStringLiteral("SelectDevices"), verdict.code, verdict.failure);
                                                return;
                                            }
                                            start();
                                        });
}

void PortalRemoteDesktop::start() {
    request_ = std::make_unique<PortalRequest>(
        bus_, kRemoteDesktopInterface, QStringLiteral("Start"),
        QVariantList{QVariant::fromValue(QDBusObjectPath(session_)), QString()}, QVariantMap{},
        [this](const PortalRequest::Verdict& verdict) {
            dropRequest();
            if (!verdict.granted()) {
                refused(QStringLiteral("Start"), verdict.code, verdict.failure);
                return;
            }
            if ((verdict.results.value(QStringLiteral("devices")).toUInt() & kPointerDevice) == 0) {
                closeSession();
                forgetAnswer();
                setState(State::Declined, QStringLiteral("the pointer was not among the devices granted"));
            } else {
                if (keepsAnswer()) {
                    // Each start hands out the token for the next one; none means the user chose not to keep it.
                    QString token = verdict.results.value(QStringLiteral("restore_token")).toString();
                    if (token.isEmpty() || !token_.save(token.toStdString())) {
                        forgetAnswer();
                    }
                }
                setState(State::Running);
                if (!movesWanted_) {
                    lingerTimer_->start(static_cast<int>(lingerSeconds_ * 1000));
                }
            }
            changed();
        });
}

void PortalRemoteDesktop::refused(const QString& step, std::uint32_t code, const QString& failure) {
    closeSession();
    if (code == 1) {
        // The user's "no" replaces any "yes" kept from before.
        forgetAnswer();
        setState(State::Declined, step + QStringLiteral(": cancelled by the user"));
    } else if (code == PortalRequest::kCallFailed) {
        setState(State::Failed, step + QStringLiteral(" failed: ") + failure);
    } else {
        setState(State::Failed, step + QStringLiteral(" refused (Response %1)").arg(code));
    }
    changed();
}

void PortalRemoteDesktop::sessionClosed() {
    qCDebug(lcWayland, "portal pointer: the desktop closed session %s", qUtf8Printable(session_));
    bus_.disconnect(kService, session_, kSessionInterface, QStringLiteral("Closed"), context_.get(),
                    SLOT(relay(QDBusMessage)));
    session_.clear();
    dropRequest();
    lingerTimer_->stop();
    // The user ended the remote control on the desktop: the kept answer goes with it.
    forgetAnswer();
    setState(State::Ended);
    changed();
}

void PortalRemoteDesktop::forgetAnswer() {
    if (keepsAnswer()) {
        token_.forget();
    }
}

void PortalRemoteDesktop::closeSession() {
    if (session_.isEmpty()) {
        return;
    }
    bus_.disconnect(kService, session_, kSessionInterface, QStringLiteral("Closed"), context_.get(),
                    SLOT(relay(QDBusMessage)));
    if (bus_.isConnected()) {
        QDBusMessage close =
            QDBusMessage::createMethodCall(owner_, session_, kSessionInterface, QStringLiteral("Close"));
        close.setAutoStartService(false);
        bus_.send(close);
    }
    session_.clear();
}

void PortalRemoteDesktop::endSession() {
    lingerTimer_->stop();
    // Withdrawing an open question closes its dialog.
    request_.reset();
    closeSession();
    if (state_ == State::Asking || state_ == State::Running) {
        setState(State::Idle);
    }
}

void PortalRemoteDesktop::askAgain() {
    if (state_ == State::Declined || state_ == State::Ended || state_ == State::Failed) {
        // The user asked for the pointer just now: the dialog opens at once, and until it is answered the
        // pointer counts as held back, so nothing claims that it moves meanwhile.
        setState(State::Idle);
        begin();
    }
}

void PortalRemoteDesktop::setMovesWanted(bool wanted) {
    movesWanted_ = wanted;
    if (wanted) {
        lingerTimer_->stop();
        begin();
    } else if (state_ == State::Running) {
        lingerTimer_->start(static_cast<int>(lingerSeconds_ * 1000));
    }
}

bool PortalRemoteDesktop::moveBy(double dx, double dy) {
    if (state_ == State::Idle) {
        begin();
        return false;
    }
    if (state_ != State::Running) {
        return false;
    }
    if (!movesWanted_) {
        // Moves outside a watch keep the session for another linger spell.
        lingerTimer_->start(static_cast<int>(lingerSeconds_ * 1000));
    }
    QDBusMessage motion =
        QDBusMessage::createMethodCall(kService, kPath, kRemoteDesktopInterface, QStringLiteral("NotifyPointerMotion"));
    motion << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << dx << dy;
    // Sent without waiting; a refusal means the session no longer stands.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(motion, kMoveTimeoutMs), context_.get());
    QString session = session_;
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, context_.get(), [this, session](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (call->isError() && session_ == session && state_ == State::Running) {
                qCDebug(lcWayland, "portal pointer: a move was refused: %s", qUtf8Printable(call->error().message()));
                closeSession();
                setState(State::Ended, call->error().message());
                changed();
            }
        });
    return true;
}

} // namespace dorvo

#include "PortalRemoteDesktop.moc"
