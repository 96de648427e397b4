#pragma once

#include "platform/PowerManagement.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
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
// A mechanism whose bus name has no owner is skipped without a call; a call waits at most kDBusTimeoutMs (the
// portal's backend up to PortalInhibitor::kResponseWaitMs more). A hold granted after we stopped waiting is
// given back as soon as its answer arrives. Every mechanism releases our holds when the process ends, crash
// included.
//
// A hold is lost when the service that granted it leaves the bus or changes hands (a restart, a desktop update):
// the portal or one of the portal's desktop backends, the session manager, the screen saver. Its identifier is
// then forgotten and reported to the `observeLost` observers from the main loop. A logind lock is a descriptor
// that logind keeps across its own restart, so a logind restart loses nothing. Main thread only.
class DesktopInhibitor : public QObject, public PowerManagement {
    Q_OBJECT
public:
    DesktopInhibitor(QDBusConnection session, QDBusConnection system);
    ~DesktopInhibitor() override;
    DesktopInhibitor(const DesktopInhibitor&) = delete;
    DesktopInhibitor& operator=(const DesktopInhibitor&) = delete;

    // Absent when no mechanism holds the requested kind: then nothing at all is held for this call.
    std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) override;
    void releaseAssertion(std::uint32_t id) override;
    std::unique_ptr<Subscription> observeLost(std::function<void(std::uint32_t id)> handler) override;

    // Which mechanism holds assertion `id` ("portal", "session manager", "logind", "logind and screen
    // saver"); empty for an unknown identifier. For diagnostics.
    QString mechanism(std::uint32_t id) const;

signals:
    // Assertion `id` ended without being released here; it is no longer held.
    void assertionLost(quint32 id);

private:
    // One assertion: the holds that make it (released when destroyed), and the watches on their services.
    struct Hold {
        Hold();
        Hold(Hold&&) noexcept;
        ~Hold();
        QString mechanism;
        std::unique_ptr<PortalInhibitor> portal;
        std::unique_ptr<SessionManagerInhibitor> sessionManager;
        std::unique_ptr<LogindInhibitor> logind;
        std::unique_ptr<ScreenSaverInhibitor> screenSaver;
        std::vector<std::unique_ptr<QDBusServiceWatcher>> watchers;
    };

    std::optional<Hold> takeHold(bool display, const QString& reason);
    // Watches the services behind the hold `id`; a change of hands loses it.
    void watch(std::uint32_t id, Hold& hold);
    // Loses `id` from the main loop (never from inside a watcher's signal or a call of ours).
    void loseLater(std::uint32_t id);

    QDBusConnection session_;
    QDBusConnection system_;
    std::map<std::uint32_t, Hold> holds_;
    std::uint32_t nextId_ = 1;
};

} // namespace dorvo
