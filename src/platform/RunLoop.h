// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace dorvo {

// The run-loop mode a timer is scheduled in. Common modes keep firing while a menu or a drag tracks.
enum class RunLoopMode { Default, Common };

// A scheduled timer. Invalidating it stops further firing; it is also invalidated after a one-shot fires.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    // Seconds between firings (for a one-shot: the delay it was scheduled with).
    virtual double interval() const = 0;
    // Seconds the platform may fire late to save power.
    virtual double tolerance() const = 0;
    virtual bool repeats() const = 0;
};

// A block queued for later on the main queue; cancelling it before it runs keeps it from running.
class WorkItem {
public:
    virtual ~WorkItem() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

// The main thread's run loop and main queue. All blocks run on the main thread. Times are in seconds.
class RunLoop {
public:
    virtual ~RunLoop() = default;
    // Schedules a timer that first fires `interval` seconds from now and then, if `repeats`, every
    // `interval` seconds until invalidated.
    virtual std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, double tolerance, RunLoopMode mode,
                                                 std::function<void()> block) = 0;
    // Runs `block` once, `delay` seconds from now (0: on the next turn of the loop), unless cancelled.
    virtual std::shared_ptr<WorkItem> after(double delay, std::function<void()> block) = 0;
};

} // namespace dorvo
