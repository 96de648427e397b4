#include "platform/linux/DesktopInhibitor.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/PortalInhibitor.h"
#include "platform/linux/ScreenSaverInhibitor.h"
#include "platform/linux/SessionManagerInhibitor.h"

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
    holds_.emplace(id, std::move(*hold));
    return id;
}

void DesktopInhibitor::releaseAssertion(std::uint32_t id) {
    holds_.erase(id);
}

QString DesktopInhibitor::mechanism(std::uint32_t id) const {
    auto found = holds_.find(id);
    return found == holds_.end() ? QString() : found->second.mechanism;
}

std::optional<DesktopInhibitor::Hold> DesktopInhibitor::takeHold(bool display, const QString& reason) {
    Hold hold;
    std::uint32_t portalFlags = PortalInhibitor::kSuspendFlag | (display ? PortalInhibitor::kIdleFlag : 0);
    if ((hold.portal = PortalInhibitor::take(session_, portalFlags, reason))) {
        hold.mechanism = QStringLiteral("portal");
        return hold;
    }
    std::uint32_t sessionFlags =
        SessionManagerInhibitor::kSuspendFlag | (display ? SessionManagerInhibitor::kIdleFlag : 0);
    QString appId = QString::fromUtf8(kAppId.data(), static_cast<qsizetype>(kAppId.size()));
    if ((hold.sessionManager = SessionManagerInhibitor::take(session_, sessionFlags, appId, reason))) {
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
    hold.screenSaver = ScreenSaverInhibitor::take(session_, kWho, reason);
    if (!hold.screenSaver) {
        return std::nullopt;
    }
    hold.mechanism = QStringLiteral("logind and screen saver");
    return hold;
}

} // namespace dorvo
