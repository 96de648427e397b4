#include "platform/linux/DesktopInhibitor.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/DBusService.h"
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

} // namespace

DesktopInhibitor::Hold::Hold() = default;
DesktopInhibitor::Hold::Hold(Hold&&) noexcept = default;
DesktopInhibitor::Hold::~Hold() = default;

DesktopInhibitor::DesktopInhibitor(QDBusConnection session, QDBusConnection system)
    : session_(std::move(session)), system_(std::move(system)) {}

DesktopInhibitor::~DesktopInhibitor() = default;

std::optional<std::uint32_t> DesktopInhibitor::createAssertion(AssertionType type, std::string_view name) {
    QString reason = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    std::optional<Hold> hold = takeHold(type == AssertionType::PreventUserIdleDisplaySleep, reason);
    if (!hold) {
        return std::nullopt;
    }
    while (nextId_ == 0 || holds_.count(nextId_) != 0) {
        ++nextId_;
    }
    std::uint32_t id = nextId_++;
    Hold& held = holds_.emplace(id, std::move(*hold)).first->second;
    watch(id, held);
    return id;
}

void DesktopInhibitor::releaseAssertion(std::uint32_t id) {
    holds_.erase(id);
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
                [this, id, owner](const QString&, const QString&, const QString& newOwner) {
                    if (newOwner != owner) {
                        loseLater(id);
                    }
                });
        hold.watchers.push_back(std::move(watcher));
        // It may have changed hands between its answer and the watch.
        if (serviceOwner(session_, name) != owner) {
            loseLater(id);
        }
    };
    if (hold.portal) {
        follow(PortalInhibitor::serviceName(), hold.portal->owner());
        // The desktop's backend keeps the actual inhibition; the portal does not notice when the backend restarts.
        // Which backend serves Inhibit is the portal's affair, so any of them leaving counts.
        auto backends = std::make_unique<QDBusServiceWatcher>(PortalInhibitor::backendNamespace(), session_,
                                                              QDBusServiceWatcher::WatchForOwnerChange);
        connect(backends.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, id](const QString&, const QString& oldOwner, const QString&) {
                    if (!oldOwner.isEmpty()) {
                        loseLater(id);
                    }
                });
        hold.watchers.push_back(std::move(backends));
    }
    if (hold.sessionManager) {
        follow(SessionManagerInhibitor::serviceName(), hold.sessionManager->owner());
    }
    if (hold.screenSaver) {
        follow(ScreenSaverInhibitor::serviceName(), hold.screenSaver->owner());
    }
}

void DesktopInhibitor::loseLater(std::uint32_t id) {
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // Releasing the rest of the hold (a logind lock beside a lost screen saver hold) keeps the assertion
            // whole or absent; messages to a service that left go nowhere.
            if (holds_.erase(id) != 0) {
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
        return std::nullopt;
    }
    hold.mechanism = QStringLiteral("logind and screen saver");
    return hold;
}

} // namespace dorvo
