// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/RunLoop.h"

#include <QObject>
#include <memory>
#include <set>

namespace dorvo {

// The run loop on Qt's event loop: timers are QTimers and delayed work is a single-shot QTimer, all on the
// thread that made the loop (the main thread). A timer fires until invalidated and a delayed block runs
// unless cancelled, whether or not the caller keeps the handle. The tolerance picks Qt's timer accuracy:
// none means a precise timer, 5 % of the interval or more a coarse one (Qt may fire up to 5 % late to
// batch wake-ups), a second or more on a long timer a very coarse one (whole seconds). Nothing polls.
class QtRunLoop : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, double tolerance, RunLoopMode mode,
                                         std::function<void()> block) override;
    std::shared_ptr<WorkItem> after(double delay, std::function<void()> block) override;

    // The Qt timer accuracy chosen for an interval and tolerance (seconds).
    static Qt::TimerType timerTypeFor(double interval, double tolerance);
    // Timers and delayed blocks still live (tests check that nothing is left behind).
    std::size_t liveCount() const { return live_.size(); }

    struct Entry;

private:
    QObject context_;
    std::set<std::shared_ptr<Entry>> live_;
};

} // namespace dorvo
