// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/MutterRemoteDesktop.h"

#include "platform/linux/qt/Logging.h"
#include "platform/linux/wayland/WaylandTime.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

using dbus::mutter::kRemoteDesktopInterface;
using dbus::mutter::kRemoteDesktopPath;
using dbus::mutter::kRemoteDesktopService;
using dbus::mutter::kRemoteDesktopSessionInterface;
constexpr char kScreenSaverInterface[] = "org.gnome.ScreenSaver";
// A start's own deadline gives up on it; its calls stay open much longer, so that a session Mutter makes late
// is still seen, and stopped.
constexpr int kLateAnswerMs = 10 * 60 * 1000;
// A move is sent without waiting; its answer only tells whether the session still stands.
constexpr int kMoveTimeoutMs = 5000;
// A lock noticed this long before or after a session closed explains the closing.
constexpr double kLockExplainsSeconds = 5;

int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

// Delivers the session's Closed signal and the screen saver's ActiveChanged to the object (QtDBus delivers
// signals to slots only).
class MutterSignals : public QObject {
    Q_OBJECT
public:
    explicit MutterSignals(MutterRemoteDesktop& owner) : owner_(owner) {}

public slots:
    void closed(const QDBusMessage& message) { owner_.sessionClosed(message.path()); }
    void activeChanged(bool active) { owner_.screenSaverActiveChanged(active); }

private:
    MutterRemoteDesktop& owner_;
};

} // namespace

MutterRemoteDesktop::MutterRemoteDesktop(QDBusConnection bus)
    : bus_(std::move(bus)), context_(std::make_unique<MutterSignals>(*this)) {
    quietTimer_ = std::make_unique<QTimer>();
    quietTimer_->setSingleShot(true);
    quietTimer_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(quietTimer_.get(), &QTimer::timeout, context_.get(), [this] { endSession(); });
    deadlineTimer_ = std::make_unique<QTimer>();
    deadlineTimer_->setSingleShot(true);
    QObject::connect(deadlineTimer_.get(), &QTimer::timeout, context_.get(), [this] {
        failed(attempt_, QStringLiteral("GNOME's remote desktop service did not answer within %1 s").arg(deadline_),
               true);
    });
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setSingleShot(true);
    QObject::connect(retryTimer_.get(), &QTimer::timeout, context_.get(), [this] {
        // The pause is over: a shift that wants moves tries at once; otherwise the next move does.
        if (movesWanted_) {
            startSession();
        } else {
            lastError_.clear();
            changed();
        }
    });
    if (!bus_.isConnected()) {
        return;
    }
    watcher_ =
        std::make_unique<QDBusServiceWatcher>(kRemoteDesktopService, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString&, const QString& newOwner) {
                         serviceOwned_ = !newOwner.isEmpty();
                         // A session, and a start under way, belong to the compositor that made them.
                         attempt_ = 0;
                         starting_.clear();
                         session_.clear();
                         pendingMoves_.clear();
                         deadlineTimer_->stop();
                         retryTimer_->stop();
                         quietTimer_->stop();
                         lastError_.clear();
                         failures_ = 0;
                         closedUnexplained_ = false;
                         changed();
                     });
    bus_.connect(dbus::screenSaver::kGnomeService, dbus::screenSaver::kGnomePath, kScreenSaverInterface,
                 QStringLiteral("ActiveChanged"), context_.get(), SLOT(activeChanged(bool)));
    // The bus itself answers this, never Mutter.
    QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(kRemoteDesktopService);
    serviceOwned_ = owned.isValid() && owned.value();
}

MutterRemoteDesktop::~MutterRemoteDesktop() {
    endSession();
}

MechanismStatus MutterRemoteDesktop::status() const {
    if (!serviceOwned_) {
        return MechanismStatus::unavailable(kMechanism, "GNOME's remote desktop service is not running.");
    }
    if (stoppedByUser_) {
        return MechanismStatus::unavailable(
            kMechanism, "You stopped GNOME's screen sharing, which Dorvo moves the pointer through, so he does not "
                        "move it. He shares again when you start a shift yourself or choose Check again.");
    }
    if (!lastError_.isEmpty()) {
        // GNOME's own error (it names the bus interface) goes to the debug log.
        return MechanismStatus::unavailable(kMechanism,
                                            lastUnanswered_
                                                ? "GNOME's remote desktop service did not answer. Dorvo tries again "
                                                  "shortly."
                                                : "GNOME refused a remote desktop session. Dorvo tries again shortly.");
    }
    return MechanismStatus::availableThrough(kMechanism);
}

double MutterRemoteDesktop::retrySeconds() const {
    double pause = firstRetry_ * std::pow(2.0, std::max(failures_ - 1, 0));
    return std::min(pause, kLongestRetrySeconds);
}

void MutterRemoteDesktop::startSession() {
    if (attempt_ != 0 || !serviceOwned_ || !bus_.isConnected()) {
        return;
    }
    attempt_ = ++attempts_;
    retryTimer_->stop();
    deadlineTimer_->start(milliseconds(deadline_));
    unsigned attempt = attempt_;
    QDBusMessage create = QDBusMessage::createMethodCall(kRemoteDesktopService, kRemoteDesktopPath,
                                                         kRemoteDesktopInterface, QStringLiteral("CreateSession"));
    create.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(create, kLateAnswerMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, attempt](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         QDBusPendingReply<QDBusObjectPath> reply = *call;
                         if (reply.isError()) {
                             failed(attempt, reply.error().message());
                         } else {
                             created(attempt, reply.value().path());
                         }
                     });
}

void MutterRemoteDesktop::created(unsigned attempt, const QString& path) {
    if (attempt != attempt_) {
        // A start given up on: what it made is not left behind.
        qCDebug(lcWayland, "GNOME pointer: a late session %s is stopped", qUtf8Printable(path));
        discardSession(path);
        return;
    }
    starting_ = path;
    // Closed is watched from the session's first moment; GNOME may close it at any step.
    watchClosed(path, true);
    QDBusMessage start = QDBusMessage::createMethodCall(kRemoteDesktopService, path, kRemoteDesktopSessionInterface,
                                                        QStringLiteral("Start"));
    start.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(start, kLateAnswerMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, attempt, path](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError()) {
                             failed(attempt, call->error().message());
                         } else {
                             started(attempt, path);
                         }
                     });
}

void MutterRemoteDesktop::started(unsigned attempt, const QString& path) {
    if (attempt != attempt_) {
        qCDebug(lcWayland, "GNOME pointer: session %s started too late and is stopped", qUtf8Printable(path));
        stopSession(path);
        return;
    }
    attempt_ = 0;
    deadlineTimer_->stop();
    starting_.clear();
    session_ = path;
    lastError_.clear();
    failures_ = 0;
    qCDebug(lcWayland, "GNOME pointer: session %s runs", qUtf8Printable(path));
    std::vector<std::pair<double, double>> moves;
    moves.swap(pendingMoves_);
    for (auto [dx, dy] : moves) {
        sendMove(dx, dy);
    }
    quietTimer_->start(milliseconds(quietSeconds()));
    changed();
}

void MutterRemoteDesktop::failed(unsigned attempt, const QString& why, bool unanswered) {
    if (attempt == 0 || attempt != attempt_) {
        return;
    }
    attempt_ = 0;
    deadlineTimer_->stop();
    // A session that could not start is not left behind: Mutter closes one whose Start failed, and one whose
    // Start is still unanswered is stopped when the answer comes.
    if (!starting_.isEmpty()) {
        watchClosed(starting_, false);
        starting_.clear();
    }
    pendingMoves_.clear();
    lastError_ = why;
    lastUnanswered_ = unanswered;
    ++failures_;
    qCDebug(lcWayland, "GNOME pointer: the session did not start (%s); next try in %.0f s", qUtf8Printable(why),
            retrySeconds());
    retryTimer_->start(milliseconds(retrySeconds()));
    changed();
}

void MutterRemoteDesktop::stopSession(const QString& path) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage stop = QDBusMessage::createMethodCall(kRemoteDesktopService, path, kRemoteDesktopSessionInterface,
                                                       QStringLiteral("Stop"));
    stop.setAutoStartService(false);
    bus_.send(stop);
}

void MutterRemoteDesktop::discardSession(const QString& path) {
    // Mutter stops only a session that was started: it is started, then stopped.
    QDBusMessage start = QDBusMessage::createMethodCall(kRemoteDesktopService, path, kRemoteDesktopSessionInterface,
                                                        QStringLiteral("Start"));
    start.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(start, kLateAnswerMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, path](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         stopSession(path);
                     });
}

void MutterRemoteDesktop::watchClosed(const QString& path, bool watch) {
    if (watch) {
        bus_.connect(kRemoteDesktopService, path, kRemoteDesktopSessionInterface, QStringLiteral("Closed"),
                     context_.get(), SLOT(closed(QDBusMessage)));
    } else {
        bus_.disconnect(kRemoteDesktopService, path, kRemoteDesktopSessionInterface, QStringLiteral("Closed"),
                        context_.get(), SLOT(closed(QDBusMessage)));
    }
}

void MutterRemoteDesktop::sessionClosed(const QString& path) {
    if (path == starting_) {
        failed(attempt_, QStringLiteral("GNOME closed the session as it started"));
        return;
    }
    if (path.isEmpty() || path != session_) {
        return;
    }
    qCDebug(lcWayland, "GNOME closed session %s", qUtf8Printable(path));
    watchClosed(path, false);
    session_.clear();
    quietTimer_->stop();
    closedAt_ = monotonicSeconds();
    // The user's Stop on the indicator, or the screen's lock: GNOME's screen saver tells which, once it has
    // handled what came before (a lock turns it active before it closes the sessions). No new session
    // meanwhile.
    closedUnexplained_ = true;
    QDBusMessage ask = QDBusMessage::createMethodCall(dbus::screenSaver::kGnomeService, dbus::screenSaver::kGnomePath,
                                                      kScreenSaverInterface, QStringLiteral("GetActive"));
    ask.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kMoveTimeoutMs), context_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context_.get(), [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<bool> active = *call;
        if (!active.isError() && active.value()) {
            screenLocked_ = true;
        }
        decideWhyClosed();
    });
    changed();
}

void MutterRemoteDesktop::screenSaverActiveChanged(bool active) {
    screenLocked_ = active;
    if (!active) {
        return;
    }
    lockedAt_ = monotonicSeconds();
    // The shell may close the sessions a moment before its screen saver turns active: a Stop taken for the
    // user's just before the lock was the lock's.
    if (stoppedByUser_ && closedAt_ >= 0 && lockedAt_ - closedAt_ < kLockExplainsSeconds) {
        qCDebug(lcWayland, "GNOME pointer: the screen locked just after the session closed: the lock closed it");
        stoppedByUser_ = false;
        changed();
    }
}

void MutterRemoteDesktop::decideWhyClosed() {
    if (!closedUnexplained_) {
        return;
    }
    closedUnexplained_ = false;
    bool lock = screenLocked_ || (lockedAt_ >= 0 && monotonicSeconds() - lockedAt_ < kLockExplainsSeconds);
    if (lock) {
        qCDebug(lcWayland, "GNOME pointer: the lock closed the session; the next move starts one");
    } else {
        qCDebug(lcWayland, "GNOME pointer: the user stopped the sharing; no session until asked again");
        stoppedByUser_ = true;
    }
    changed();
}

void MutterRemoteDesktop::retryNow() {
    bool was = stoppedByUser_ || !lastError_.isEmpty();
    stoppedByUser_ = false;
    failures_ = 0;
    if (!lastError_.isEmpty()) {
        lastError_.clear();
        retryTimer_->stop();
        if (movesWanted_) {
            startSession();
        }
    }
    if (was) {
        changedSoon();
    }
}

void MutterRemoteDesktop::changedSoon() {
    QTimer::singleShot(0, context_.get(), [this] { changed(); });
}

void MutterRemoteDesktop::setMovesWanted(bool wanted) {
    movesWanted_ = wanted;
}

double MutterRemoteDesktop::quietSeconds() const {
    double quiet = lastGap_ > 0 ? 2 * lastGap_ : kMaximumQuietSeconds;
    return std::clamp(quiet, minimumQuiet_, kMaximumQuietSeconds);
}

void MutterRemoteDesktop::endSession() {
    quietTimer_->stop();
    // A start under way is given up; its session, when it comes, is stopped.
    if (attempt_ != 0) {
        attempt_ = 0;
        deadlineTimer_->stop();
        if (!starting_.isEmpty()) {
            watchClosed(starting_, false);
            starting_.clear();
        }
        pendingMoves_.clear();
    }
    if (session_.isEmpty()) {
        return;
    }
    watchClosed(session_, false);
    stopSession(session_);
    session_.clear();
}

bool MutterRemoteDesktop::moveBy(double dx, double dy) {
    if (!serviceOwned_ || stoppedByUser_ || closedUnexplained_) {
        return false;
    }
    if (session_.isEmpty() && (!lastError_.isEmpty() || !bus_.isConnected())) {
        return false;
    }
    double now = monotonicSeconds();
    lastGap_ = lastMoveAt_ >= 0 ? now - lastMoveAt_ : -1;
    lastMoveAt_ = now;
    if (session_.isEmpty()) {
        // Sent once the session runs, in order with those that come meanwhile (the compositor stops each at the
        // screen's edge, so they are not added up).
        pendingMoves_.emplace_back(dx, dy);
        startSession();
        return true;
    }
    quietTimer_->start(milliseconds(quietSeconds()));
    sendMove(dx, dy);
    return true;
}

void MutterRemoteDesktop::sendMove(double dx, double dy) {
    QDBusMessage motion = QDBusMessage::createMethodCall(
        kRemoteDesktopService, session_, kRemoteDesktopSessionInterface, QStringLiteral("NotifyPointerMotionRelative"));
    motion << dx << dy;
    // Sent without waiting; a refusal (the session was closed meanwhile) drops the session so that the next
    // move starts a new one.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(motion, kMoveTimeoutMs), context_.get());
    QString session = session_;
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, session](QDBusPendingCallWatcher* call) {
                         if (call->isError() && session_ == session) {
                             watchClosed(session_, false);
                             session_.clear();
                         }
                         call->deleteLater();
                     });
}

} // namespace dorvo

#include "MutterRemoteDesktop.moc"
