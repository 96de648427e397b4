// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/dbus/DesktopInhibitor.h"

#include "platform/linux/dbus/DBusNames.h"
#include "platform/linux/dbus/DBusService.h"
#include "platform/linux/dbus/LogindInhibitor.h"
#include "platform/linux/dbus/PortalInhibitor.h"
#include "platform/linux/dbus/ScreenSaverInhibitor.h"
#include "platform/linux/dbus/SessionManagerInhibitor.h"
#include "platform/linux/posix/AppIdentity.h"
#include "platform/linux/qt/Logging.h"

#include <QDBusServiceWatcher>
#include <QTimer>
#include <vector>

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

struct DesktopInhibitor::Held {
    std::uint32_t number = 0;
    // Asked for, the answers not yet in: nothing is held meanwhile.
    bool pending = true;
    // Inside createAssertion: an answer that comes now is its return value, not news for observers.
    bool creating = true;
    QString refusal;
    // Empty while pending, once lost (or released) or refused: nothing is held then.
    std::optional<Hold> hold;
    Observers<const std::string&> answered;
    Observers<> lost;
};

struct DesktopInhibitor::Taking {
    bool display = false;
    QString reason;
    std::function<bool()> wanted;
    HoldDone done;
    Hold hold;
};

// The object handed out: destroying it releases whatever of the hold is still held.
class DesktopInhibitor::Assertion : public PowerAssertion {
public:
    Assertion(AssertionType type, std::shared_ptr<Held> held) : type_(type), held_(std::move(held)) {}
    ~Assertion() override {
        if (held_->hold) {
            held_->hold.reset();
            qCDebug(lcInhibit, "assertion %u released", held_->number);
        }
    }

    AssertionType type() const override { return type_; }
    bool pending() const override { return held_->pending; }
    std::unique_ptr<Subscription> observeAnswer(std::function<void(const std::string&)> handler) override {
        return held_->answered.subscribe(std::move(handler));
    }
    std::unique_ptr<Subscription> observeLost(std::function<void()> handler) override {
        return held_->lost.subscribe(std::move(handler));
    }

    const Held& held() const { return *held_; }

private:
    AssertionType type_;
    std::shared_ptr<Held> held_;
};

DesktopInhibitor::Hold::Hold() = default;
DesktopInhibitor::Hold::Hold(Hold&&) noexcept = default;
DesktopInhibitor::Hold& DesktopInhibitor::Hold::operator=(Hold&&) noexcept = default;
DesktopInhibitor::Hold::~Hold() = default;

DesktopInhibitor::DesktopInhibitor(QDBusConnection session, QDBusConnection system)
    : session_(std::move(session)), system_(std::move(system)) {}

DesktopInhibitor::~DesktopInhibitor() {
    for (const std::weak_ptr<Held>& weak : handedOut_) {
        if (auto held = weak.lock(); held && held->hold) {
            held->hold.reset();
            qCDebug(lcInhibit, "assertion %u released with the inhibitor", held->number);
        }
    }
}

AssertionOutcome DesktopInhibitor::createAssertion(AssertionType type, std::string_view name) {
    QString reason = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    bool display = type == AssertionType::PreventUserIdleDisplaySleep;
    const std::uint32_t portalFlags = PortalInhibitor::kSuspendFlag | (display ? PortalInhibitor::kIdleFlag : 0);
    auto held = std::make_shared<Held>();
    held->number = nextNumber_++;
    std::weak_ptr<Held> weak = held;
    // The assertion handed out keeps `held`; once it is destroyed the hold is no longer wanted.
    takeHold(
        display, reason, portalDisowned(portalFlags),
        [weak] {
            std::shared_ptr<Held> held = weak.lock();
            return held && held->pending;
        },
        [this, weak, display, portalFlags, reason](std::optional<Hold> hold, const QString& refusal) {
            if (std::shared_ptr<Held> held = weak.lock()) {
                settle(held, std::move(hold), refusal, display, portalFlags, reason);
            }
            // Otherwise the assertion went while pending: `hold` is given back here.
        });
    held->creating = false;
    if (held->pending) {
        qCDebug(lcInhibit, "%s assertion %u pending", kindName(display), held->number);
        return {std::make_unique<Assertion>(type, held), {}};
    }
    if (!held->hold) {
        return {nullptr, held->refusal.toStdString()};
    }
    return {std::make_unique<Assertion>(type, held), {}};
}

void DesktopInhibitor::settle(const std::shared_ptr<Held>& held, std::optional<Hold> hold, const QString& refusal,
                              bool display, std::uint32_t portalFlags, const QString& reason) {
    held->pending = false;
    if (!hold) {
        held->refusal = refusal;
        qCDebug(lcInhibit, "%s assertion %u refused: %s", kindName(display), held->number, qUtf8Printable(refusal));
        if (!held->creating) {
            held->answered.notify(refusal.toStdString());
        }
        return;
    }
    held->hold.emplace(std::move(*hold));
    qCDebug(lcInhibit, "%s assertion %u held through %s", kindName(display), held->number,
            qUtf8Printable(held->hold->mechanism));
    watch(held);
    std::erase_if(handedOut_, [](const std::weak_ptr<Held>& weak) { return weak.expired(); });
    handedOut_.push_back(held);
    if (held->hold->portal && held->hold->readBack) {
        confirm(held, portalFlags, reason, display, false);
    }
    if (!held->creating) {
        // An observer may destroy the assertion; `held` stays alive through the round.
        held->answered.notify(std::string());
    }
}

QString DesktopInhibitor::mechanism(const PowerAssertion& assertion) {
    const auto* ours = dynamic_cast<const Assertion*>(&assertion);
    return ours && ours->held().hold ? ours->held().hold->mechanism : QString();
}

std::uint32_t DesktopInhibitor::number(const PowerAssertion& assertion) {
    const auto* ours = dynamic_cast<const Assertion*>(&assertion);
    return ours ? ours->held().number : 0;
}

void DesktopInhibitor::watch(const std::shared_ptr<Held>& held) {
    Hold& hold = *held->hold;
    std::weak_ptr<Held> weak = held;
    std::uint32_t id = held->number;
    // The service that granted a hold, by its unique name: any other owner of the well-known name (a restarted
    // service, or none) knows nothing of the hold.
    auto follow = [&](const QString& name, const QString& owner) {
        auto watcher = std::make_unique<QDBusServiceWatcher>(name, session_, QDBusServiceWatcher::WatchForOwnerChange);
        connect(watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, weak, id, owner](const QString& service, const QString&, const QString& newOwner) {
                    if (newOwner != owner) {
                        qCDebug(lcInhibit, "assertion %u lost: %s moved from %s to %s", id, qUtf8Printable(service),
                                qUtf8Printable(owner), newOwner.isEmpty() ? "no owner" : qUtf8Printable(newOwner));
                        loseLater(weak);
                    }
                });
        hold.watchers.push_back(std::move(watcher));
        // It may have changed hands between its answer and the watch.
        if (QString now = serviceOwner(session_, name); now != owner) {
            qCDebug(lcInhibit, "assertion %u lost: %s moved from %s to %s before it was watched", id,
                    qUtf8Printable(name), qUtf8Printable(owner), now.isEmpty() ? "no owner" : qUtf8Printable(now));
            loseLater(weak);
        }
    };
    if (hold.portal) {
        follow(dbus::portal::kService, hold.portal->owner());
        // The desktop's backend keeps the actual inhibition; the portal does not notice when the backend restarts.
        // Which backend serves Inhibit is the portal's affair, so any of them leaving counts.
        auto backends = std::make_unique<QDBusServiceWatcher>(dbus::portal::kBackendNamespace, session_,
                                                              QDBusServiceWatcher::WatchForOwnerChange);
        connect(backends.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, weak, id](const QString& backend, const QString& oldOwner, const QString&) {
                    if (!oldOwner.isEmpty()) {
                        qCDebug(lcInhibit, "assertion %u lost: the portal's backend %s (%s) left or changed hands", id,
                                qUtf8Printable(backend), qUtf8Printable(oldOwner));
                        loseLater(weak);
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
    // The power manager that confirmed the portal's hold keeps the actual inhibition: a new one knows nothing of it.
    if (hold.portal && hold.readBack) {
        follow(hold.readBack->service(), hold.readBack->owner());
    }
}

bool DesktopInhibitor::portalDisowned(std::uint32_t flags) {
    auto it = disowned_.find(flags);
    if (it == disowned_.end()) {
        return false;
    }
    const Disowned& disowned = it->second;
    if (serviceOwner(session_, dbus::portal::kService) == disowned.portalOwner &&
        serviceOwner(session_, disowned.readBackService) == disowned.readBackOwner) {
        return true;
    }
    disowned_.erase(it);
    return false;
}

void DesktopInhibitor::confirm(const std::weak_ptr<Held>& weak, std::uint32_t flags, const QString& reason,
                               bool display, bool second) {
    std::shared_ptr<Held> held = weak.lock();
    if (!held || !held->hold || !held->hold->portal || !held->hold->readBack) {
        return; // released, lost or passed on meanwhile
    }
    const QString handle = held->hold->portal->handle();
    held->hold->readBack->ask(
        flags, reason, this,
        [this, weak, handle, flags, reason, display, second](InhibitionReadBack::Answer answer, const QString& how) {
            std::shared_ptr<Held> held = weak.lock();
            if (!held || !held->hold || !held->hold->portal || held->hold->portal->handle() != handle) {
                return;
            }
            switch (answer) {
            case InhibitionReadBack::Answer::InForce:
                held->hold->mechanism = QStringLiteral("portal");
                qCDebug(lcInhibit, "assertion %u confirmed by the desktop (%s): held through portal", held->number,
                        qUtf8Printable(how));
                return;
            case InhibitionReadBack::Answer::NoAnswer:
                // Neither yes nor no: the portal's word stands.
                held->hold->mechanism = QStringLiteral("portal");
                qCDebug(lcInhibit, "assertion %u: the desktop did not answer (%s); held through portal on its word",
                        held->number, qUtf8Printable(how));
                return;
            case InhibitionReadBack::Answer::NotInForce:
                break;
            }
            if (!second) {
                qCDebug(lcInhibit, "assertion %u: %s; asked again in %d ms", held->number, qUtf8Printable(how),
                        kConfirmRetryMs);
                QTimer::singleShot(kConfirmRetryMs, this, [this, weak, flags, reason, display] {
                    confirm(weak, flags, reason, display, true);
                });
                return;
            }
            qCDebug(lcInhibit, "assertion %u: %s again; the portal's hold does not count", held->number,
                    qUtf8Printable(how));
            passOn(held, flags, reason, display);
        });
}

void DesktopInhibitor::passOn(const std::shared_ptr<Held>& held, std::uint32_t flags, const QString& reason,
                              bool display) {
    const Hold& disowned = *held->hold;
    disowned_[flags] = Disowned{disowned.portal->owner(), disowned.readBack->service(), disowned.readBack->owner()};
    std::weak_ptr<Held> weak = held;
    // Wanted while the portal's unconfirmed hold is still this assertion's (not released, lost or passed on).
    auto stillPortal = [weak, handle = disowned.portal->handle()] {
        std::shared_ptr<Held> held = weak.lock();
        return held && held->hold && held->hold->portal && held->hold->portal->handle() == handle;
    };
    takeHold(display, reason, true, stillPortal,
             [this, weak, stillPortal](std::optional<Hold> next, const QString& refusal) {
                 if (!stillPortal()) {
                     return; // the next hold, if any, is given back here
                 }
                 std::shared_ptr<Held> held = weak.lock();
                 if (!next) {
                     qCDebug(lcInhibit, "assertion %u lost: the desktop did not confirm the portal's hold, and %s",
                             held->number, qUtf8Printable(refusal));
                     loseLater(held);
                     return;
                 }
                 // The next mechanism holds before the portal's request is closed, so the session is never
                 // without a hold.
                 std::optional<Hold> portal(std::move(held->hold));
                 held->hold.reset();
                 held->hold.emplace(std::move(*next));
                 qCDebug(lcInhibit, "assertion %u passed from the portal to %s", held->number,
                         qUtf8Printable(held->hold->mechanism));
                 watch(held);
                 portal.reset();
             });
}

void DesktopInhibitor::loseLater(const std::weak_ptr<Held>& held) {
    QMetaObject::invokeMethod(
        this,
        [held] {
            // Kept alive through the round: an observer may destroy the assertion while it is told.
            std::shared_ptr<Held> lost = held.lock();
            if (!lost || !lost->hold) {
                return; // released meanwhile, or already lost
            }
            // Releasing the rest of the hold (a logind lock beside a lost screen saver hold) keeps the assertion
            // whole or absent; messages to a service that left go nowhere.
            lost->hold.reset();
            qCDebug(lcInhibit, "assertion %u released after its loss; its holder is told", lost->number);
            lost->lost.notify();
        },
        Qt::QueuedConnection);
}

void DesktopInhibitor::takeHold(bool display, const QString& reason, bool skipPortal, std::function<bool()> wanted,
                                HoldDone done) {
    auto taking = std::make_shared<Taking>();
    taking->display = display;
    taking->reason = reason;
    taking->wanted = std::move(wanted);
    taking->done = std::move(done);
    if (skipPortal) {
        std::uint32_t portalFlags = PortalInhibitor::kSuspendFlag | (display ? PortalInhibitor::kIdleFlag : 0);
        qCDebug(lcInhibit, "portal: not asked; the desktop did not confirm its last hold of flags %u", portalFlags);
        askSessionManager(taking);
        return;
    }
    askPortal(taking);
}

bool DesktopInhibitor::abandoned(const std::shared_ptr<Taking>& taking) {
    if (taking->wanted()) {
        return false;
    }
    taking->hold = Hold();
    return true;
}

void DesktopInhibitor::finish(const std::shared_ptr<Taking>& taking, const QString& mechanism) {
    taking->hold.mechanism = mechanism;
    HoldDone done = std::move(taking->done);
    done(std::move(taking->hold), QString());
}

void DesktopInhibitor::refuse(const std::shared_ptr<Taking>& taking, const QString& refusal) {
    // Whatever was taken on the way (a logind lock without the screen saver's hold) goes back now.
    taking->hold = Hold();
    HoldDone done = std::move(taking->done);
    done(std::nullopt, refusal);
}

void DesktopInhibitor::askPortal(const std::shared_ptr<Taking>& taking) {
    std::uint32_t portalFlags = PortalInhibitor::kSuspendFlag | (taking->display ? PortalInhibitor::kIdleFlag : 0);
    bool asked = PortalInhibitor::take(
        session_, portalFlags, taking->reason, this, [this, taking](std::unique_ptr<PortalInhibitor> hold) {
            if (abandoned(taking)) {
                return;
            }
            if (!hold) {
                askSessionManager(taking);
                return;
            }
            taking->hold.portal = std::move(hold);
            taking->hold.readBack = InhibitionReadBack::find(session_);
            finish(taking, taking->hold.readBack ? QStringLiteral("portal, unconfirmed") : QStringLiteral("portal"));
        });
    if (!asked) {
        askSessionManager(taking);
    }
}

void DesktopInhibitor::askSessionManager(const std::shared_ptr<Taking>& taking) {
    std::uint32_t flags =
        SessionManagerInhibitor::kSuspendFlag | (taking->display ? SessionManagerInhibitor::kIdleFlag : 0);
    QString appId = QString::fromUtf8(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
    bool asked = SessionManagerInhibitor::take(session_, flags, appId, taking->reason, this,
                                               [this, taking](std::unique_ptr<SessionManagerInhibitor> hold) {
                                                   if (abandoned(taking)) {
                                                       return;
                                                   }
                                                   if (!hold) {
                                                       askLogind(taking);
                                                       return;
                                                   }
                                                   taking->hold.sessionManager = std::move(hold);
                                                   finish(taking, QStringLiteral("session manager"));
                                               });
    if (!asked) {
        askLogind(taking);
    }
}

void DesktopInhibitor::askLogind(const std::shared_ptr<Taking>& taking) {
    auto answered = [this, taking](std::unique_ptr<LogindInhibitor> lock) {
        if (abandoned(taking)) {
            return;
        }
        if (!lock) {
            refuse(taking, QStringLiteral("no mechanism holds it"));
            return;
        }
        taking->hold.logind = std::move(lock);
        if (!taking->display) {
            finish(taking, QStringLiteral("logind"));
            return;
        }
        askScreenSaver(taking);
    };
    if (!LogindInhibitor::take(system_, kLogindWhat, kWho, taking->reason, this, answered)) {
        answered(nullptr);
    }
}

void DesktopInhibitor::askScreenSaver(const std::shared_ptr<Taking>& taking) {
    // logind cannot keep the display on: without the screen saver's inhibitor the display hold is not there,
    // and the system lock alone would be a different assertion from the one asked for.
    auto answered = [taking](std::unique_ptr<ScreenSaverInhibitor> hold) {
        if (abandoned(taking)) {
            return;
        }
        if (!hold) {
            refuse(taking, QStringLiteral("logind holds only the system, not the display, and no screen saver "
                                          "holds the display: its lock is given back"));
            return;
        }
        taking->hold.screenSaver = std::move(hold);
        finish(taking, QStringLiteral("logind and screen saver"));
    };
    if (!ScreenSaverInhibitor::take(session_, kWho, taking->reason, this, answered)) {
        answered(nullptr);
    }
}

} // namespace dorvo
