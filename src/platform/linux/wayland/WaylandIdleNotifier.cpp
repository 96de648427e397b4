// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WaylandIdleNotifier.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandTime.h"

#include <algorithm>
#include <wayland-client.h>

namespace dorvo {

namespace {

constexpr std::uint32_t kWatchMs = static_cast<std::uint32_t>(WaylandIdleNotifier::kWatchSeconds * 1000);

void kdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleNotifier*>(data)->noteIdle();
}
void kdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleNotifier*>(data)->noteResumed();
}
constexpr org_kde_kwin_idle_timeout_listener kKdeListener = {kdeIdle, kdeResumed};

void extIdled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleNotifier*>(data)->noteIdle();
}
void extResumed(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleNotifier*>(data)->noteResumed();
}
constexpr ext_idle_notification_v1_listener kExtListener = {extIdled, extResumed};

} // namespace

WaylandIdleNotifier::WaylandIdleNotifier(WaylandConnection& connection) : connection_(connection) {
    seat_ = static_cast<wl_seat*>(connection_.bind(&wl_seat_interface, 1));
    if (seat_ == nullptr) {
        return;
    }
    since_ = monotonicSeconds();
    kdeIdle_ = static_cast<org_kde_kwin_idle*>(connection_.bind(&org_kde_kwin_idle_interface, 1));
    if (kdeIdle_ != nullptr) {
        mechanism_ = "org_kde_kwin_idle";
        kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, kWatchMs);
        org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeListener, this);
    } else {
        extNotifier_ = static_cast<ext_idle_notifier_v1*>(connection_.bind(&ext_idle_notifier_v1_interface, 1));
        if (extNotifier_ != nullptr) {
            mechanism_ = "ext_idle_notifier_v1";
            extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, kWatchMs, seat_);
            ext_idle_notification_v1_add_listener(extNotification_, &kExtListener, this);
        }
    }
    connection_.flush();
}

WaylandIdleNotifier::~WaylandIdleNotifier() {
    if (kdeTimeout_ != nullptr) {
        org_kde_kwin_idle_timeout_release(kdeTimeout_);
    }
    if (kdeIdle_ != nullptr) {
        org_kde_kwin_idle_destroy(kdeIdle_);
    }
    if (extNotification_ != nullptr) {
        ext_idle_notification_v1_destroy(extNotification_);
    }
    if (extNotifier_ != nullptr) {
        ext_idle_notifier_v1_destroy(extNotifier_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    connection_.flush();
}

MechanismStatus WaylandIdleNotifier::status() const {
    if (!connection_.isOpen()) {
        return MechanismStatus::unavailable("", "The Wayland connection is closed: " + connection_.failure() + ".");
    }
    if (kdeTimeout_ == nullptr && extNotification_ == nullptr) {
        return MechanismStatus::unavailable("", seat_ == nullptr ? "The compositor has no seat to watch for input."
                                                                 : "The compositor offers no idle notifications.");
    }
    return MechanismStatus::availableThrough(mechanism_);
}

std::optional<double> WaylandIdleNotifier::secondsSinceInput() const {
    if (!status().available) {
        return std::nullopt;
    }
    // Notices already on the socket count: the question must not wait for the event loop.
    connection_.readPending();
    double now = monotonicSeconds();
    if (idle_) {
        return now - (since_ - kWatchSeconds);
    }
    return std::clamp(now - since_, 0.0, kWatchSeconds);
}

void WaylandIdleNotifier::noteIdle() {
    idle_ = true;
    since_ = monotonicSeconds();
}

void WaylandIdleNotifier::noteResumed() {
    idle_ = false;
    since_ = monotonicSeconds();
}

} // namespace dorvo
