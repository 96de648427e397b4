#include "platform/linux/DesktopInhibitor.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/DBusNames.h"
#include "platform/linux/DBusService.h"
#include "platform/linux/Logging.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/PortalInhibitor.h"
#include "platform/linux/ScreenSaverInhibitor.h"
#include "platform/linux/SessionManagerInhibitor.h"

#include <QDBusServiceWatcher>

namespace dorvo {

namespace {

// Who holds a logind lock or a screen saver inhibition, as listed to the user.
const QString kWho = QStringLiteral("Dorvo");
// logind's "sleep" blocks every suspend the desktop asks for; "idle" keeps logind's own idle action away.
const QString kLogindWhat = QStringLiteral("sleep:idle");

const char* kindName(bool display) {
    return display ? "display" : "system";
}

} // namespace

DesktopInhibitor::Hold::Hold() = default;
DesktopInhibitor::Hold::Hold(Hold&&) noexcept = default;
DesktopInhibitor::Hold::~Hold() = default;

DesktopInhibitor::DesktopInhibitor(QDBusConnection session, QDBusConnection system)
    : session_(std::move(session)), system_(std::move(system)) {}

DesktopInhibitor::~DesktopInhibitor() = default;

std::optional<std::uint32_t> DesktopInhibitor::createAssertion(AssertionType type, std::string_view name) {
    QString reason = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    bool display = type == AssertionType::PreventUserIdleDisplaySleep;
    std::optional<Hold> hold = takeHold(display, reason);
    if (!hold) {
        qCDebug(lcInhibit, "%s assertion refused: no mechanism holds it", kindName(display));
        return std::nullopt;
    }
    while (nextId_ == 0 || holds_.count(nextId_) != 0) {
        ++nextId_;
    }
    std::uint32_t id = nextId_++;
    Hold& held = holds_.emplace(id, std::move(*hold)).first->second;
    qCDebug(lcInhibit, "%s assertion %u held through %s", kindName(display), id, qUtf8Printable(held.mechanism));
    watch(id, held);
    return id;
}

void DesktopInhibitor::releaseAssertion(std::uint32_t id) {
    if (holds_.erase(id) != 0) {
        qCDebug(lcInhibit, "assertion %u released", id);
    }
}

std::unique_ptr<Subscription> DesktopInhibitor::observeLost(std::function<void(std::uint32_t id)> handler) {
    QMetaObject::Connection connection =
        connect(this, &DesktopInhibitor::assertionLost, this, [handler = std::move(handler)](quint32 id) {
            if (handler) {
                handler(id);
            }
        });
    return std::make_unique<CallbackSubscription>([connection] { QObject::disconnect(connection); });
}

void DesktopInhibitor::watch(std::uint32_t id, Hold& hold) {
    // The service that granted a hold, by its unique name: any other owner of the well-known name (a restarted
    // service, or none) knows nothing of the hold.
    auto follow = [&](const QString& name, const QString& owner) {
        auto watcher = std::make_unique<QDBusServiceWatcher>(name, session_, QDBusServiceWatcher::WatchForOwnerChange);
        connect(watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, id, owner](const QString& service, const QString&, const QString& newOwner) {
                    if (newOwner != owner) {
                        qCDebug(lcInhibit, "assertion %u lost: %s moved from %s to %s", id, qUtf8Printable(service),
                                qUtf8Printable(owner), newOwner.isEmpty() ? "no owner" : qUtf8Printable(newOwner));
                        loseLater(id);
                    }
                });
        hold.watchers.push_back(std::move(watcher));
        // It may have changed hands between its answer and the watch.
        if (QString now = serviceOwner(session_, name); now != owner) {
            qCDebug(lcInhibit, "assertion %u lost: %s moved from %s to %s before it was watched", id,
                    qUtf8Printable(name), qUtf8Printable(owner), now.isEmpty() ? "no owner" : qUtf8Printable(now));
            loseLater(id);
        }
    };
    if (hold.portal) {
        follow(dbus::portal::kService, hold.portal->owner());
        // The desktop's backend keeps the actual inhibition; the portal does not notice when the backend restarts.
        // Which backend serves Inhibit is the portal's affair, so any of them leaving counts.
        auto backends = std::make_unique<QDBusServiceWatcher>(dbus::portal::kBackendNamespace, session_,
                                                              QDBusServiceWatcher::WatchForOwnerChange);
        connect(backends.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, id](const QString& backend, const QString& oldOwner, const QString&) {
                    if (!oldOwner.isEmpty()) {
                        qCDebug(lcInhibit, "assertion %u lost: the portal's backend %s (%s) left or changed hands", id,
                                qUtf8Printable(backend), qUtf8Printable(oldOwner));
                        loseLater(id);
                    }
                });
        hold.watchers.push_back(std::move(backends));
    }
    if (hold.sessionManager) {
        follow(dbus::sessionManager::kService, hold.sessionManager->owner());
    }
    if (hold.screenSaver) {
        follow(dbus::screenSaver::kService, hold.screenSaver->owner());
    }
}

void DesktopInhibitor::loseLater(std::uint32_t id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // Releasing the rest of the hold (a logind lock beside a lost screen saver hold) keeps the assertion
            // whole or absent; messages to a service that left go nowhere.
            if (holds_.erase(id) != 0) {
                qCDebug(lcInhibit, "assertion %u released after its loss; its holder is told", id);
                emit assertionLost(id);
            }
        },
        Qt::QueuedConnection);
}

QString DesktopInhibitor::mechanism(std::uint32_t id) const {
    auto found = holds_.find(id);
    return found == holds_.end() ? QString() : found->second.mechanism;
}

std::optional<DesktopInhibitor::Hold> DesktopInhibitor::takeHold(bool display, const QString& reason) {
    Hold hold;
    std::uint32_t portalFlags = PortalInhibitor::kSuspendFlag | (display ? PortalInhibitor::kIdleFlag : 0);
    if ((hold.portal = PortalInhibitor::take(session_, portalFlags, reason, this))) {
        hold.mechanism = QStringLiteral("portal");
        return hold;
    }
    std::uint32_t sessionFlags =
        SessionManagerInhibitor::kSuspendFlag | (display ? SessionManagerInhibitor::kIdleFlag : 0);
    QString appId = QString::fromUtf8(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
    if ((hold.sessionManager = SessionManagerInhibitor::take(session_, sessionFlags, appId, reason, this))) {
        hold.mechanism = QStringLiteral("session manager");
        return hold;
    }
    hold.logind = LogindInhibitor::take(system_, kLogindWhat, kWho, reason);
    if (!hold.logind) {
        return std::nullopt;
    }
    if (!display) {
        hold.mechanism = QStringLiteral("logind");
        return hold;
    }
    // logind cannot keep the display on: without the screen saver's inhibitor the display hold is not there,
    // and the system lock alone would be a different assertion from the one asked for.
    hold.screenSaver = ScreenSaverInhibitor::take(session_, kWho, reason, this);
    if (!hold.screenSaver) {
        qCDebug(lcInhibit, "logind holds only the system, not the display: its lock is given back");
        return std::nullopt;
    }
    hold.mechanism = QStringLiteral("logind and screen saver");
    return hold;
}

} // namespace dorvo
