// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimRunLoop.h"

#include <algorithm>

namespace dorvo {

// Runs timers and delayed blocks in virtual time. Scheduling appends an entry shared by the loop
// and the handle returned to the caller; `advance` repeatedly picks the earliest entry, moves the
// clock to it and runs its block. Cancelling only clears the shared `live` flag, and the entry
// itself is removed on a later pass of `advance`.
struct SimRunLoop::Entry {
    double interval = 0;
    double tolerance = 0;
    bool repeating = false;
    bool isTimer = false;
    RunLoopMode mode = RunLoopMode::Default;
    double due = 0; // uptime at which it fires next
    // Breaks ties between equal due times; the lower number fires first.
    std::uint64_t order = 0;
    bool live = true;
    std::function<void()> block;
};

namespace {

// The handles callers hold; both share the entry's state with the loop.
struct TimerHandle : Timer {
    std::shared_ptr<SimRunLoop::Entry> entry;
    explicit TimerHandle(std::shared_ptr<SimRunLoop::Entry> e) : entry(std::move(e)) {}
    void invalidate() override { entry->live = false; }
    bool isValid() const override { return entry->live; }
    double interval() const override { return entry->interval; }
    double tolerance() const override { return entry->tolerance; }
    bool repeats() const override { return entry->repeating; }
};

struct WorkHandle : WorkItem {
    std::shared_ptr<SimRunLoop::Entry> entry;
    explicit WorkHandle(std::shared_ptr<SimRunLoop::Entry> e) : entry(std::move(e)) {}
    void cancel() override { entry->live = false; }
    bool isCancelled() const override { return !entry->live; }
};

} // namespace

SimRunLoop::~SimRunLoop() = default;

std::shared_ptr<Timer> SimRunLoop::scheduleTimer(double interval, bool repeats, double tolerance, RunLoopMode mode,
                                                 std::function<void()> block) {
    auto entry = std::make_shared<Entry>();
    entry->interval = interval;
    entry->tolerance = tolerance;
    entry->repeating = repeats;
    entry->isTimer = true;
    entry->mode = mode;
    // A repeating timer with a non-positive interval would fire forever within one instant; the
    // platform treats such an interval as a tiny positive one.
    entry->due = clock_.uptime() + std::max(interval, repeats ? 0.0001 : 0.0);
    entry->order = sequence_++;
    entry->block = std::move(block);
    entries_.push_back(entry);
    return std::make_shared<TimerHandle>(entry);
}

std::shared_ptr<WorkItem> SimRunLoop::after(double delay, std::function<void()> block) {
    auto entry = std::make_shared<Entry>();
    entry->interval = delay;
    // A negative delay counts as zero. Even then the block does not run here but waits for the
    // next `advance` or `runDue`.
    entry->due = clock_.uptime() + std::max(delay, 0.0);
    entry->order = sequence_++;
    entry->block = std::move(block);
    entries_.push_back(entry);
    return std::make_shared<WorkHandle>(entry);
}

void SimRunLoop::advance(double seconds) {
    const double target = clock_.uptime() + std::max(seconds, 0.0);
    for (;;) {
        // Swept on every pass, because the block just run may have cancelled other entries.
        std::erase_if(entries_, [](const auto& e) { return !e->live; });
        // Searched afresh each time, so a block scheduled by another block still runs in this call
        // if it falls due by `target`.
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->due < b->due || (a->due == b->due && a->order < b->order);
        });
        if (next == entries_.end() || (*next)->due > target) {
            break;
        }
        // A copy of the shared pointer keeps the entry alive even if the block schedules more work
        // or calls `advance`, which change the vector.
        auto entry = *next;
        // The clock may already be past the due time; the entry then runs late and the clock is
        // not moved back.
        if (entry->due > clock_.uptime()) {
            clock_.advance(entry->due - clock_.uptime());
        }
        if (entry->repeating) {
            // Counts from the previous due time, not from now, so firings do not drift: a 1 second
            // timer set at 0 fires at 1, 2 and 3 during `advance(3.5)` and is next due at 4.
            entry->due += std::max(entry->interval, 0.0001);
            entry->order = sequence_++;
        } else {
            // Marked dead before its block runs, so a nested `advance` cannot fire it twice.
            entry->live = false;
        }
        auto block = entry->block; // the block may invalidate its own timer
        block();
    }
    // Covers the time left after the last firing; a nested `advance` may already have gone
    // further.
    if (target > clock_.uptime()) {
        clock_.advance(target - clock_.uptime());
    }
}

std::vector<SimRunLoop::TimerInfo> SimRunLoop::timers() const {
    std::vector<TimerInfo> result;
    for (const auto& entry : entries_) {
        if (entry->isTimer && entry->live) {
            result.push_back({entry->interval, entry->tolerance, entry->repeating, entry->mode,
                              entry->due - clock_.uptime()});
        }
    }
    return result;
}

int SimRunLoop::pendingWork() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& e) { return !e->isTimer && e->live; }));
}

} // namespace dorvo
