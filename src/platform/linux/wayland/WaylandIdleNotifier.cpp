// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WaylandIdleNotifier.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandTime.h"

#include <QTimer>
#include <algorithm>
#include <wayland-client.h>

namespace dorvo {

namespace {

// Turns the compositor's idle and resumed notices into a time since the last input, and judges
// whether the counter behind them still works. The constructor picks one watch, whose listeners
// call back into the object to flip `idle_` and stamp `since_`. The queries dispatch arrived
// events first and then compute from those two fields. While followed and idle, short-lived probes
// run one after another; each restarts the `lateProbe_` timer, whose expiry marks the counter
// silent until a notice arrives.
constexpr std::uint32_t kWatchMs = static_cast<std::uint32_t>(WaylandIdleNotifier::kWatchSeconds * 1000);
// How much earlier than a watch after the last input an idle notice may come (timers of a busy compositor).
constexpr double kIdleNoticeSlack = 0.25;
// (1.0 + 0.75) * 1000 gives 1750 ms, the same limit `silenced()` and `noteProbeIdle()` apply to a
// probe's age.
constexpr int kLateProbeMs =
    static_cast<int>((WaylandIdleNotifier::kWatchSeconds + WaylandIdleNotifier::kProbeLateness) * 1000);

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

// A probe is let go once it idled, so its "resumed" never comes.
void kdeProbeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<WaylandIdleNotifier*>(data)->noteProbeIdle();
}
// Empty but needed: libwayland aborts when an event arrives for a listener slot that is null.
void kdeProbeResumed(void*, org_kde_kwin_idle_timeout*) {}
constexpr org_kde_kwin_idle_timeout_listener kKdeProbeListener = {kdeProbeIdle, kdeProbeResumed};

void extProbeIdled(void* data, ext_idle_notification_v1*) {
    static_cast<WaylandIdleNotifier*>(data)->noteProbeIdle();
}
void extProbeResumed(void*, ext_idle_notification_v1*) {}
constexpr ext_idle_notification_v1_listener kExtProbeListener = {extProbeIdled, extProbeResumed};

} // namespace

WaylandIdleNotifier::WaylandIdleNotifier(WaylandConnection& connection)
    : connection_(connection), lateProbe_(std::make_unique<QTimer>()) {
    lateProbe_->setSingleShot(true);
    lateProbe_->setInterval(kLateProbeMs);
    // Since `startProbe()` restarts this timer, a silenced counter gets a fresh probe every 1.75 s
    // or so until one idles or the user is seen active.
    QObject::connect(lateProbe_.get(), &QTimer::timeout, [this] {
        silent_ = true;
        startProbe();
    });
    seat_ = static_cast<wl_seat*>(connection_.bind(&wl_seat_interface, 1));
    if (seat_ == nullptr) {
        return;
    }
    // Until the first notice the state is active from now on, so 0.4 s after construction the
    // answer is at most 0.4.
    since_ = monotonicSeconds();
    auto ext = connection_.global(ext_idle_notifier_v1_interface.name);
    // The input idle request exists only from version 2; sending it on a version 1 object would be
    // a protocol error that ends the connection.
    if (ext && ext->version >= 2) {
        extNotifier_ = static_cast<ext_idle_notifier_v1*>(connection_.bind(&ext_idle_notifier_v1_interface, 2));
    }
    if (extNotifier_ != nullptr) {
        mechanism_ = "ext_idle_notifier_v1 (input idle notification)";
        inputIdle_ = true;
        extNotification_ = ext_idle_notifier_v1_get_input_idle_notification(extNotifier_, kWatchMs, seat_);
        ext_idle_notification_v1_add_listener(extNotification_, &kExtListener, this);
    } else if ((kdeIdle_ = static_cast<org_kde_kwin_idle*>(connection_.bind(&org_kde_kwin_idle_interface, 1))) !=
               nullptr) {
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
    // Notifications go before the managers that made them, and the seat last; the flush then sends
    // these requests.
    stopProbe();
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
    // Tested first because a lost connection leaves the watch pointers set, so they alone would
    // still look available.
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
    // Read after the dispatch, which may have run `noteIdle()` or `noteResumed()` and moved
    // `since_`; an earlier reading could lie before it.
    double now = monotonicSeconds();
    if (idle_) {
        // An idle notice at 100.0 puts the last input at 99.0, so at 103.0 the answer is 4.0. If a
        // late probe set `uncountedBefore_` to 101.5, it is 1.5.
        return now - std::max(since_ - kWatchSeconds, uncountedBefore_);
    }
    // Resumed 0.4 s ago answers 0.4; resumed 10 s ago answers 1.0, since a longer pause would have
    // brought an idle notice.
    return std::clamp(now - since_, 0.0, kWatchSeconds);
}

bool WaylandIdleNotifier::silenced() const {
    // Without following, no probes run, so there is no evidence to judge silence by.
    if (inputIdle_ || !followed_ || !status().available) {
        return false;
    }
    connection_.readPending();
    double now = monotonicSeconds();
    // The age test catches a late probe even when the event loop has not yet run the timer; a
    // negative start means no probe is running.
    if (idle_) {
        // The running probe started after the last that idled (or at the idle notice).
        return silent_ || (probeStartedAt_ >= 0 && now - probeStartedAt_ > kWatchSeconds + kProbeLateness);
    }
    return now - since_ > kLongestActivity;
}

void WaylandIdleNotifier::setFollowed(bool followed) {
    if (followed == followed_) {
        return;
    }
    followed_ = followed;
    silent_ = false;
    if (followed_ && idle_) {
        startProbe();
    } else {
        stopProbe();
    }
}

std::optional<bool> WaylandIdleNotifier::countedInputSince(double at) const {
    if (!status().available) {
        return std::nullopt;
    }
    connection_.readPending();
    // `resumedAt_` survives the next idle notice, which overwrites `since_`, so input is still
    // found after the user pauses again.
    if (resumedAt_ > at) {
        return true;
    }
    // With `at` 10.0, an idle notice at 11.1 puts the last input at 10.1, past 9.75: counted. A
    // notice at 10.5 puts it at 9.5: not counted.
    if (idle_ && since_ > at) {
        // Active at `at`, idle since: the last input it counted came a watch before the idle notice.
        return since_ - kWatchSeconds > at - kIdleNoticeSlack;
    }
    // Idle since before `at`: a probe started after `at` idled with no "resumed" since, so the counter counts,
    // and saw no input.
    if (idle_ && idledProbeStartedAt_ > at) {
        return false;
    }
    // Undecided as yet: a later notice or probe may still settle it, so the caller can ask again.
    return std::nullopt;
}

void WaylandIdleNotifier::noteIdle() {
    silent_ = false;
    idle_ = true;
    since_ = monotonicSeconds();
    if (followed_ && !inputIdle_) {
        startProbe();
    }
}

void WaylandIdleNotifier::noteResumed() {
    silent_ = false;
    idle_ = false;
    since_ = monotonicSeconds();
    resumedAt_ = since_;
    stopProbe();
}

void WaylandIdleNotifier::noteProbeIdle() {
    double now = monotonicSeconds();
    // `silent_` matters here because a replacement probe may idle on time although the counter
    // missed input before it. Both values must be read before the lines below reset them.
    if (silent_ || now - probeStartedAt_ > kWatchSeconds + kProbeLateness) {
        uncountedBefore_ = now - kWatchSeconds;
    }
    silent_ = false;
    // Saved now, as `startProbe()` and `stopProbe()` both overwrite `probeStartedAt_`.
    idledProbeStartedAt_ = probeStartedAt_;
    if (idle_ && followed_) {
        startProbe();
    } else {
        stopProbe();
    }
}

void WaylandIdleNotifier::startProbe() {
    // Keeps at most one probe alive and leaves none behind when an early return follows.
    stopProbe();
    if (!connection_.isOpen()) {
        return;
    }
    if (kdeIdle_ != nullptr) {
        kdeProbe_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, kWatchMs);
        org_kde_kwin_idle_timeout_add_listener(kdeProbe_, &kKdeProbeListener, this);
    } else if (extNotifier_ != nullptr) {
        extProbe_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, kWatchMs, seat_);
        ext_idle_notification_v1_add_listener(extProbe_, &kExtProbeListener, this);
    } else {
        return;
    }
    probeStartedAt_ = monotonicSeconds();
    lateProbe_->start();
    // The compositor starts its second only when the request arrives; left queued, the probe would
    // seem late.
    connection_.flush();
}

void WaylandIdleNotifier::stopProbe() {
    if (kdeProbe_ != nullptr) {
        org_kde_kwin_idle_timeout_release(kdeProbe_);
        kdeProbe_ = nullptr;
    }
    if (extProbe_ != nullptr) {
        ext_idle_notification_v1_destroy(extProbe_);
        extProbe_ = nullptr;
    }
    probeStartedAt_ = -1;
    // Left running, the timer would mark the counter silent and start a probe while the user is
    // active or nobody follows.
    lateProbe_->stop();
}

} // namespace dorvo
