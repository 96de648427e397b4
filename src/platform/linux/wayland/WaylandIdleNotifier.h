#pragma once

#include "platform/linux/wayland/IdleCounter.h"

struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct wl_seat;

namespace dorvo {

class WaylandConnection;

// The idle counter of KWin and wlroots compositors, from idle notifications: a watch of one second on the
// seat ("idled" after a second without input, "resumed" at the next input) through org_kde_kwin_idle where
// offered (sway 1.7, KWin), else ext_idle_notifier_v1. The time since the last input is then known to within
// the watch: while idle, the idle notice came one second after it; while active, it lies between the notice
// of activity and now, and no more than one second back once the activity outlasts the watch.
class WaylandIdleNotifier : public IdleCounter {
public:
    static constexpr double kWatchSeconds = 1.0;

    // Uses `connection`, which must outlive this object.
    explicit WaylandIdleNotifier(WaylandConnection& connection);
    ~WaylandIdleNotifier() override;
    WaylandIdleNotifier(const WaylandIdleNotifier&) = delete;
    WaylandIdleNotifier& operator=(const WaylandIdleNotifier&) = delete;

    MechanismStatus status() const override;
    std::optional<double> secondsSinceInput() const override;
    // Both protocols fall silent while any client holds an idle inhibitor on a visible surface (sway 1.7 and
    // KWin 5.27 alike): no "resumed" for input meanwhile.
    bool stopsWhileIdleInhibited() const override { return true; }

    // Notices from the compositor (called by the protocol listeners).
    void noteIdle();
    void noteResumed();

private:
    WaylandConnection& connection_;
    wl_seat* seat_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
    const char* mechanism_ = "";
    bool idle_ = false;
    // Monotonic seconds when the present state was noticed.
    double since_ = 0;
};

} // namespace dorvo
