// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <memory>

class QObject;

namespace dorvo {

// A hold on the desktop portal's inhibitor (org.freedesktop.portal.Inhibit on the session bus). Destroying it
// closes the portal's request, which releases the hold; the portal also releases it when our bus connection
// goes away, so a crash leaks nothing. Main thread only.
//
// The portal answers Inhibit with its request's handle at once and asks the desktop's backend afterwards; the
// backend's verdict comes as the request's Response signal (0: held; anything else: refused). A hold counts only
// once Response 0 has arrived. A portal whose backend gives no verdict within kResponseWaitMs counts as refusing:
// its request is closed, so a backend that agrees later holds nothing for us.
class PortalInhibitor {
public:
    static constexpr std::uint32_t kSuspendFlag = 4; // the machine does not idle-sleep
    static constexpr std::uint32_t kIdleFlag = 8;    // the session does not go idle (screen blanking, lock)
    // The longest wait for the backend's verdict after the portal answered.
    static constexpr int kResponseWaitMs = 1000;

    // Asks the portal for a hold on `flags` with `reason`, waiting at most kDBusTimeoutMs for the portal and then
    // kResponseWaitMs for its backend. Absent when the portal is not running, offers no Inhibit interface (no
    // desktop backend for it), refuses, or does not answer in time. When the portal answers only after we stopped
    // waiting, the request it made is closed as soon as its answer arrives (followed from `context`).
    static std::unique_ptr<PortalInhibitor> take(const QDBusConnection& session, std::uint32_t flags,
                                                 const QString& reason, QObject* context);
    ~PortalInhibitor();
    PortalInhibitor(const PortalInhibitor&) = delete;
    PortalInhibitor& operator=(const PortalInhibitor&) = delete;

    // The portal's request object for this hold.
    const QString& handle() const { return handle_; }
    // The unique bus name of the portal that holds it; the hold ends when that name leaves the bus.
    const QString& owner() const { return owner_; }

private:
    PortalInhibitor(QDBusConnection session, QString owner, QString handle);

    QDBusConnection session_;
    QString owner_;
    QString handle_;
};

} // namespace dorvo
