// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace dorvo {

class PortalAsking;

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

    using Done = std::function<void(std::unique_ptr<PortalInhibitor>)>;

    // Asks the portal for a hold on `flags` with `reason`, without waiting: `done` gets it from the main loop, or
    // null when the portal offers no Inhibit interface (no desktop backend for it), refuses, does not answer
    // within kDBusTimeoutMs or its backend gives no verdict within kResponseWaitMs after that. When the portal
    // answers only after we stopped waiting, the request it made is closed as soon as its answer arrives. Nothing
    // is followed once `context` is gone. False, and `done` is never called, when the portal is not running (it is
    // not asked).
    static bool take(const QDBusConnection& session, std::uint32_t flags, const QString& reason, QObject* context,
                     Done done);
    ~PortalInhibitor();
    PortalInhibitor(const PortalInhibitor&) = delete;
    PortalInhibitor& operator=(const PortalInhibitor&) = delete;

    // The portal's request object for this hold.
    const QString& handle() const { return handle_; }
    // The unique bus name of the portal that holds it; the hold ends when that name leaves the bus.
    const QString& owner() const { return owner_; }

private:
    friend class PortalAsking;
    PortalInhibitor(QDBusConnection session, QString owner, QString handle);

    QDBusConnection session_;
    QString owner_;
    QString handle_;
};

} // namespace dorvo
