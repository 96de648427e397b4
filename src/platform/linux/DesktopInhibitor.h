#pragma once

#include "platform/PowerManagement.h"

#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>

namespace dorvo {

class LogindInhibitor;
class PortalInhibitor;
class ScreenSaverInhibitor;
class SessionManagerInhibitor;

// The desktop's idle-sleep inhibitor, through the first mechanism that is present and agrees:
//   system sleep:  the portal (suspend) -> the GNOME session manager (suspend) -> logind ("sleep:idle" lock);
//   display sleep: the portal (idle and suspend) -> the GNOME session manager (idle and suspend) -> logind's
//                  lock together with the screen saver's inhibitor (both, or neither).
// A mechanism whose bus name has no owner is skipped without a call; a call waits at most kDBusTimeoutMs.
// Every mechanism releases our holds when the process ends, crash included. Main thread only.
class DesktopInhibitor : public PowerManagement {
public:
    DesktopInhibitor(QDBusConnection session, QDBusConnection system);
    ~DesktopInhibitor() override;
    DesktopInhibitor(const DesktopInhibitor&) = delete;
    DesktopInhibitor& operator=(const DesktopInhibitor&) = delete;

    // Absent when no mechanism holds the requested kind: then nothing at all is held for this call.
    std::optional<std::uint32_t> createAssertion(AssertionType type, std::string_view name) override;
    void releaseAssertion(std::uint32_t id) override;

    // Which mechanism holds assertion `id` ("portal", "session manager", "logind", "logind and screen
    // saver"); empty for an unknown identifier. For diagnostics.
    QString mechanism(std::uint32_t id) const;

private:
    // One assertion: the holds that make it (released when destroyed).
    struct Hold {
        Hold();
        Hold(Hold&&) noexcept;
        ~Hold();
        QString mechanism;
        std::unique_ptr<PortalInhibitor> portal;
        std::unique_ptr<SessionManagerInhibitor> sessionManager;
        std::unique_ptr<LogindInhibitor> logind;
        std::unique_ptr<ScreenSaverInhibitor> screenSaver;
    };

    std::optional<Hold> takeHold(bool display, const QString& reason);

    QDBusConnection session_;
    QDBusConnection system_;
    std::map<std::uint32_t, Hold> holds_;
    std::uint32_t nextId_ = 1;
};

} // namespace dorvo
