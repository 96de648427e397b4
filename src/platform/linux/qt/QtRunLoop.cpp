// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/QtRunLoop.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvo {

// Runs blocks later on Qt's event loop. Each timer or delayed block is one shared entry, held by
// the loop's live_ set while pending and by the handle its caller gets, so dropping the handle
// cancels nothing. Firing, cancelling and destroying the loop all end in Entry::stop, which acts
// once and takes the entry out of live_. A handle may outlive the loop: its entry is no longer
// live by then, so stop returns before touching the loop pointer.
struct QtRunLoop::Entry {
    double interval = 0;
    double tolerance = 0;
    bool repeating = false;
    bool live = true;
    std::function<void()> block;
    QTimer* timer = nullptr; // a child of the loop's context object while the entry is live
    QtRunLoop* loop = nullptr;

    // Stops the timer and drops the loop's reference. `self` is this entry, kept alive for the call.
    static void stop(const std::shared_ptr<Entry>& self) {
        if (!self->live) {
            return;
        }
        self->live = false;
        // Frees what the block captured even if a handle still holds the entry.
        self->block = nullptr;
        if (self->timer != nullptr) {
            self->timer->stop();
            // The timer may be inside its own timeout right now: delete it once control is back in the loop.
            self->timer->deleteLater();
            self->timer = nullptr;
        }
        if (self->loop != nullptr) {
            self->loop->live_.erase(self);
        }
    }
};

namespace {

// Milliseconds for QTimer: at least 1 for a repeating timer (0 would fire on every turn of the loop),
// at most what an int holds.
int toMilliseconds(double seconds, bool repeating) {
    // NaN, infinite and negative times become 0, so an infinite delay fires at once instead of
    // never.
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // Rounds up so that a fraction does not shorten the wait: 0.0004 s gives 1 ms. The cap comes
    // before the cast because converting a double too large for an int is undefined.
    double ms = std::ceil(seconds * 1000.0);
    ms = std::min(ms, static_cast<double>(std::numeric_limits<int>::max()));
    return std::max(static_cast<int>(ms), repeating ? 1 : 0);
}

struct TimerHandle : Timer {
    std::shared_ptr<QtRunLoop::Entry> entry;
    explicit TimerHandle(std::shared_ptr<QtRunLoop::Entry> e) : entry(std::move(e)) {}
    void invalidate() override { QtRunLoop::Entry::stop(entry); }
    bool isValid() const override { return entry->live; }
    double interval() const override { return entry->interval; }
    double tolerance() const override { return entry->tolerance; }
    bool repeats() const override { return entry->repeating; }
};

struct WorkHandle : WorkItem {
    std::shared_ptr<QtRunLoop::Entry> entry;
    explicit WorkHandle(std::shared_ptr<QtRunLoop::Entry> e) : entry(std::move(e)) {}
    void cancel() override { QtRunLoop::Entry::stop(entry); }
    // Also true once the block has started to run, since the entry is stopped just before.
    bool isCancelled() const override { return !entry->live; }
};

} // namespace

QtRunLoop::QtRunLoop() = default;

QtRunLoop::~QtRunLoop() {
    // Iterates over a copy, because stop erases from live_ and needs its reference to the entry to
    // stay valid.
    for (const auto& entry : std::set(live_)) {
        Entry::stop(entry);
    }
}

Qt::TimerType QtRunLoop::timerTypeFor(double interval, double tolerance) {
    // Written as negations so that NaN also gets a precise timer.
    if (!(tolerance > 0) || !(interval > 0)) {
        return Qt::PreciseTimer;
    }
    // Tested before the 5 % rule: 1 s on 60 s is very coarse though below 3 s, while 1 s on 10 s
    // is only coarse.
    if (tolerance >= 1.0 && interval >= 20.0) {
        return Qt::VeryCoarseTimer;
    }
    if (tolerance >= 0.05 * interval) {
        return Qt::CoarseTimer;
    }
    return Qt::PreciseTimer;
}

std::shared_ptr<Timer> QtRunLoop::scheduleTimer(double interval, bool repeats, double tolerance, RunLoopMode,
                                                std::function<void()> block) {
    auto entry = std::make_shared<Entry>();
    entry->interval = interval;
    entry->tolerance = tolerance;
    entry->repeating = repeats;
    entry->block = std::move(block);
    entry->loop = this;
    entry->timer = new QTimer(&context_);
    entry->timer->setSingleShot(!repeats);
    entry->timer->setTimerType(timerTypeFor(interval, tolerance));
    entry->timer->setInterval(toMilliseconds(interval, repeats));
    // Weak, so the timer's connection does not prolong the entry's life; live_ does that until
    // stop.
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, &context_, [weak] {
        auto e = weak.lock();
        if (!e || !e->live) {
            return;
        }
        auto block = e->block; // the block may invalidate its own timer
        // Stopped before the block runs, so inside it the handle is already invalid and
        // liveCount() leaves this timer out.
        if (!e->repeating) {
            Entry::stop(e);
        }
        if (block) {
            block();
        }
    });
    live_.insert(entry);
    entry->timer->start();
    return std::make_shared<TimerHandle>(entry);
}

std::shared_ptr<WorkItem> QtRunLoop::after(double delay, std::function<void()> block) {
    auto entry = std::make_shared<Entry>();
    entry->interval = delay;
    entry->block = std::move(block);
    entry->loop = this;
    entry->timer = new QTimer(&context_);
    entry->timer->setSingleShot(true);
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setInterval(toMilliseconds(delay, false));
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, &context_, [weak] {
        auto e = weak.lock();
        if (!e || !e->live) {
            return;
        }
        // Copied first, since stop clears the entry's own block.
        auto block = e->block;
        Entry::stop(e);
        if (block) {
            block();
        }
    });
    live_.insert(entry);
    entry->timer->start();
    return std::make_shared<WorkHandle>(entry);
}

} // namespace dorvo
