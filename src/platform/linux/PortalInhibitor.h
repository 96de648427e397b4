#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <memory>

namespace dorvo {

// A hold on the desktop portal's inhibitor (org.freedesktop.portal.Inhibit on the session bus). Destroying it
// closes the portal's request, which releases the hold; the portal also releases it when our bus connection
// goes away, so a crash leaks nothing. Main thread only.
class PortalInhibitor {
public:
    static constexpr std::uint32_t kSuspendFlag = 4; // the machine does not idle-sleep
    static constexpr std::uint32_t kIdleFlag = 8;    // the session does not go idle (screen blanking, lock)

    // Asks the portal for a hold on `flags` with `reason`, waiting at most kDBusTimeoutMs. Absent when the
    // portal is not running, offers no Inhibit interface (no desktop backend for it) or refuses.
    static std::unique_ptr<PortalInhibitor> take(const QDBusConnection& session, std::uint32_t flags,
                                                 const QString& reason);
    ~PortalInhibitor();
    PortalInhibitor(const PortalInhibitor&) = delete;
    PortalInhibitor& operator=(const PortalInhibitor&) = delete;

    // The portal's request object for this hold.
    const QString& handle() const { return handle_; }

private:
    PortalInhibitor(QDBusConnection session, QString handle);

    QDBusConnection session_;
    QString handle_;
};

} // namespace dorvo
