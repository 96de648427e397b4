// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PowerManagement.h"
#include "platform/linux/dbus/InhibitionReadBack.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace dorvo {

class LogindInhibitor;
class PortalInhibitor;
class ScreenSaverInhibitor;
class SessionManagerInhibitor;

// The desktop's idle-sleep inhibitor, through the first mechanism that is present and agrees:
//   system sleep:  the portal (suspend) -> the GNOME session manager (suspend) -> logind ("sleep:idle" lock);
//   display sleep: the portal (idle and suspend) -> the GNOME session manager (idle and suspend) -> logind's
//                  lock together with the screen saver's inhibitor (both, or neither).
// A mechanism whose bus name has no owner is skipped without a call. Nothing waits on a service: an assertion that
// needs a service's answer is handed out pending, and the answers move it along from the main loop, each awaited
// at most kDBusTimeoutMs (the portal's backend up to PortalInhibitor::kResponseWaitMs more) before the next
// mechanism is asked. Only when no mechanism is present is the answer given at once (a refusal). A hold granted
// after we stopped waiting, or after the pending assertion was destroyed, is given back as soon as its answer
// arrives. Every mechanism releases our holds when the process ends, crash included.
//
// The portal's yes is its backend's word; where the desktop's own power manager can be asked (InhibitionReadBack:
// GNOME's session manager, KDE's PowerDevil), it is asked afterwards, without waiting, and the hold counts as the
// portal's only once it agrees (until then its mechanism reads "portal, unconfirmed"). When it says the inhibition
// is not in force, even when asked again kConfirmRetryMs later (a backend may answer before its power manager has
// taken it), the assertion passes to the next mechanism as if the portal had refused: the next one is taken, then
// the portal's request is closed; with no next one the assertion is lost. Until the portal or that power manager
// changes hands, later assertions of that kind skip the portal.
//
// A hold is lost when the service that granted it leaves the bus or changes hands (a restart, a desktop update):
// the portal or one of the portal's desktop backends, the session manager, the screen saver. What is left of it
// is then released and the assertion's `observeLost` observers are told, from the main loop. A logind lock is a
// descriptor that logind keeps across its own restart, so a logind restart loses nothing. The log numbers the
// assertions 1, 2, 3, ... so that a hold, its loss and its release can be followed. Destroying the inhibitor
// releases every hold it gave out; an assertion that outlives it holds nothing. Main thread only.
class DesktopInhibitor : public QObject, public PowerManagement {
    Q_OBJECT
public:
    // How long after the desktop's first "not in force" it is asked once more before the portal's hold is given up.
    static constexpr int kConfirmRetryMs = 1000;

    DesktopInhibitor(QDBusConnection session, QDBusConnection system);
    ~DesktopInhibitor() override;
    DesktopInhibitor(const DesktopInhibitor&) = delete;
    DesktopInhibitor& operator=(const DesktopInhibitor&) = delete;

    // Pending while a mechanism is asked; null when no mechanism is present to ask: then nothing at all is held
    // for this call. A refusal's reason also goes to the dorvo.inhibit log, beside each mechanism's own.
    AssertionOutcome createAssertion(AssertionType type, std::string_view name) override;

    // Which mechanism holds `assertion` ("portal", "portal, unconfirmed", "session manager", "logind", "logind and
    // screen saver"); empty while it is pending, once it is lost, or for an assertion not handed out by a
    // DesktopInhibitor. For diagnostics.
    static QString mechanism(const PowerAssertion& assertion);
    // The number the log gives `assertion`; 0 for an assertion not handed out by a DesktopInhibitor.
    static std::uint32_t number(const PowerAssertion& assertion);

private:
    class Assertion;

    // The holds that make one assertion (released when destroyed), and the watches on their services.
    struct Hold {
        Hold();
        Hold(Hold&&) noexcept;
        Hold& operator=(Hold&&) noexcept;
        ~Hold();
        QString mechanism;
        std::unique_ptr<PortalInhibitor> portal;
        std::unique_ptr<SessionManagerInhibitor> sessionManager;
        std::unique_ptr<LogindInhibitor> logind;
        std::unique_ptr<ScreenSaverInhibitor> screenSaver;
        // The desktop's power manager that is asked whether the portal's hold is in force (absent when none is).
        std::optional<InhibitionReadBack> readBack;
        std::vector<std::unique_ptr<QDBusServiceWatcher>> watchers;
    };
    // The portal's hold of some flags that the desktop did not confirm, and who was asked.
    struct Disowned {
        QString portalOwner;
        QString readBackService;
        QString readBackOwner;
    };
    // One assertion as the watches see it: shared with the Assertion object, held weakly by the watches, so a
    // loss reported after the assertion was destroyed does nothing.
    struct Held;
    // One hold on its way through the mechanisms.
    struct Taking;
    using HoldDone = std::function<void(std::optional<Hold> hold, const QString& refusal)>;

    // Takes a hold of the kind asked for through the first mechanism present that agrees, asking one after the
    // other from the main loop: `done` gets the hold, or none and why. It is called from inside this call only
    // when no mechanism had to be asked. Between the answers `wanted` tells whether the hold is still wanted; once
    // it is not, nothing more is asked and what was taken on the way is given back.
    void takeHold(bool display, const QString& reason, bool skipPortal, std::function<bool()> wanted, HoldDone done);
    void askPortal(const std::shared_ptr<Taking>& taking);
    void askSessionManager(const std::shared_ptr<Taking>& taking);
    void askLogind(const std::shared_ptr<Taking>& taking);
    void askScreenSaver(const std::shared_ptr<Taking>& taking);
    // Whether `taking` is no longer wanted: then what it took is given back.
    static bool abandoned(const std::shared_ptr<Taking>& taking);
    static void finish(const std::shared_ptr<Taking>& taking, const QString& mechanism);
    static void refuse(const std::shared_ptr<Taking>& taking, const QString& refusal);
    // The answer to a pending assertion (or to one being created): it holds `hold`, or is refused.
    void settle(const std::shared_ptr<Held>& held, std::optional<Hold> hold, const QString& refusal, bool display,
                std::uint32_t portalFlags, const QString& reason);
    // Whether the portal's holds of `flags` are to be skipped: the desktop did not confirm the last one, and the
    // portal and the desktop's power manager are the same as then.
    bool portalDisowned(std::uint32_t flags);
    // Asks the desktop whether the portal's hold of `held` is in force; `second` for the second asking.
    void confirm(const std::weak_ptr<Held>& held, std::uint32_t flags, const QString& reason, bool display,
                 bool second);
    // The desktop said no: the next mechanism takes over the assertion, or it is lost.
    void passOn(const std::shared_ptr<Held>& held, std::uint32_t flags, const QString& reason, bool display);
    // Watches the services behind `held`; a change of hands loses it.
    void watch(const std::shared_ptr<Held>& held);
    // Loses `held` from the main loop (never from inside a watcher's signal or a call of ours).
    void loseLater(const std::weak_ptr<Held>& held);

    QDBusConnection session_;
    QDBusConnection system_;
    std::uint32_t nextNumber_ = 1;
    // The assertions handed out, released with the inhibitor; expired ones are dropped as new ones come.
    std::vector<std::weak_ptr<Held>> handedOut_;
    std::map<std::uint32_t, Disowned> disowned_; // by the portal's flags
};

} // namespace dorvo
