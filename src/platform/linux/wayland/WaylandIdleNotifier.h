// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/IdleCounter.h"

#include <memory>

class QTimer;

struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct wl_seat;

namespace dorvo {

class WaylandConnection;

// The idle counter of KWin and wlroots compositors, from idle notifications: a watch of one second on the
// seat ("idled" after a second without input, "resumed" at the next input). The time since the last input is
// then known to within the watch: while idle, the idle notice came one second after it; while active, it lies
// between the notice of activity and now, and no more than one second back once the activity outlasts the watch.
//
// The watch comes, in order of preference, from ext_idle_notifier_v1 version 2's input idle notification
// (which counts input whatever inhibits idling), org_kde_kwin_idle (sway 1.7, KWin 5.27), or version 1's idle
// notification. The last two fall silent while any client holds an idle inhibitor on a visible surface (a
// video player, a browser call): no "idled", no "resumed", whatever the user does. So while followed they are
// made to prove that they still count:
// - while idle, a fresh one-second watch (a probe) runs, and another after each one that idled: a live counter
//   idles it within a second or so, a silenced one never does. A probe that is late is replaced by a fresh one
//   (sway 1.7 never idles a watch made while idling was inhibited, even once the inhibitor is gone);
// - while active, a live counter idles one second after the last input; a run of activity much longer than any
//   the user makes without a one-second pause is taken for a silenced counter.
// Once a silenced counter speaks again, the input it did not count may have come just before: the time since
// the last input counts from no earlier than its first watch since.
class WaylandIdleNotifier : public IdleCounter {
public:
    static constexpr double kWatchSeconds = 1.0;
    // How late a probe may idle (a busy machine, a busy compositor) before the counter counts as silenced.
    static constexpr double kProbeLateness = 0.75;
    // How long an unbroken run of activity may last before the counter counts as silenced.
    static constexpr double kLongestActivity = 12.0;

    // Uses `connection`, which must outlive this object.
    explicit WaylandIdleNotifier(WaylandConnection& connection);
    ~WaylandIdleNotifier() override;
    WaylandIdleNotifier(const WaylandIdleNotifier&) = delete;
    WaylandIdleNotifier& operator=(const WaylandIdleNotifier&) = delete;

    MechanismStatus status() const override;
    std::optional<double> secondsSinceInput() const override;
    bool stopsWhileIdleInhibited() const override { return !inputIdle_; }
    bool silenced() const override;
    void setFollowed(bool followed) override;
    std::optional<bool> countedInputSince(double at) const override;

    // Notices from the compositor (called by the protocol listeners).
    void noteIdle();
    void noteResumed();
    void noteProbeIdle();

private:
    void startProbe();
    void stopProbe();

    WaylandConnection& connection_;
    wl_seat* seat_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeProbe_ = nullptr;
    ext_idle_notification_v1* extProbe_ = nullptr;
    const char* mechanism_ = "";
    // Whether the watch counts input whatever inhibits idling (version 2's input idle notification).
    bool inputIdle_ = false;
    bool followed_ = false;
    bool idle_ = false;
    // Whether a probe was late and no notice came since.
    bool silent_ = false;
    // Replaces a late probe.
    std::unique_ptr<QTimer> lateProbe_;
    // Monotonic seconds when the present state was noticed.
    double since_ = 0;
    // Monotonic seconds of the last "resumed", of the running probe's start, and of the start of the last probe
    // that idled.
    double resumedAt_ = -1;
    double probeStartedAt_ = -1;
    double idledProbeStartedAt_ = -1;
    // Monotonic seconds before which input may have gone uncounted: a probe idled late, so the counter was
    // silent for a while, and vouches only for its last watch.
    double uncountedBefore_ = -1;
};

} // namespace dorvo
