// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/RunLoop.h"
#include "platform/sim/SimClock.h"

#include <cstdint>
#include <vector>

namespace dorvo {

// A run loop on virtual time. Nothing fires until `advance` is called; it then runs every timer and
// delayed block that falls due, in time order (ties in the order they were scheduled), moving the
// clock to each one's due time before running it.
class SimRunLoop : public RunLoop {
public:
    explicit SimRunLoop(SimClock& clock) : clock_(clock) {}
    ~SimRunLoop() override;

    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, double tolerance, RunLoopMode mode,
                                         std::function<void()> block) override;
    std::shared_ptr<WorkItem> after(double delay, std::function<void()> block) override;

    // Moves time forward by `seconds`, firing everything that falls due on the way.
    void advance(double seconds);
    // Runs what is due now (delay 0 blocks) without moving the clock.
    void runDue() { advance(0); }

    struct TimerInfo {
        double interval;
        double tolerance;
        bool repeats;
        RunLoopMode mode;
        double dueIn; // seconds from now to the next firing
    };
    // The valid timers, in scheduling order.
    std::vector<TimerInfo> timers() const;
    // The number of delayed blocks still waiting (not cancelled, not run).
    int pendingWork() const;

    struct Entry;

private:
    SimClock& clock_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t sequence_ = 0;
};

} // namespace dorvo
