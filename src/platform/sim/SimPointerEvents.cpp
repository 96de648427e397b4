// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPointerEvents.h"

#include <cmath>

namespace dorvo {

// Records pointer moves and input times against the simulated clock. A move is first built by one
// of the make methods, which may yield nothing, and takes effect only when handed to `post`.
// Posted moves and scripted user input write the same map of uptimes, from which idle times are
// worked out.
double SimPointerEvents::secondsSinceLastEvent(InputEventType type) const {
    auto found = lastEventUptime_.find(type);
    if (found == lastEventUptime_.end()) {
        return clock_.uptime();
    }
    return clock_.uptime() - found->second;
}

std::optional<PointerMove> SimPointerEvents::makeMouseMoved(DisplayPoint to) {
    if (creationFails_) {
        return std::nullopt;
    }
    if (wholePixels_) {
        return PointerMove{.to = DisplayPoint{std::round(to.x), std::round(to.y)}, .by = std::nullopt};
    }
    return PointerMove{.to = to, .by = std::nullopt};
}

std::optional<PointerMove> SimPointerEvents::makeMouseMovedBy(DisplayPoint offset) {
    // An offset move is made only while the session does not tell the location, so callers have to
    // check for an empty result.
    if (creationFails_ || tellsLocation_) {
        return std::nullopt;
    }
    return PointerMove{.to = {}, .by = offset};
}

void SimPointerEvents::post(const PointerMove& move) {
    if (move.by) {
        postedOffsets_.push_back(*move.by);
        // An absent location counts as (0, 0): an offset of (5, -3) leads from (100, 100) to (105,
        // 97), but from no location to (5, -3).
        location_ = DisplayPoint{location_.value_or(DisplayPoint{}).x + move.by->x,
                                 location_.value_or(DisplayPoint{}).y + move.by->y};
    } else {
        posted_.push_back(move.to);
        location_ = move.to;
    }
    lastEventUptime_[InputEventType::MouseMoved] = clock_.uptime();
}

std::unique_ptr<Subscription> SimPointerEvents::watchInput() {
    ++*watches_;
    return std::make_unique<CallbackSubscription>([watches = watches_] { --*watches; });
}

void SimPointerEvents::userMovedTo(DisplayPoint to) {
    location_ = to;
    userInput(InputEventType::MouseMoved);
}

void SimPointerEvents::userInput(InputEventType type) {
    lastEventUptime_[type] = clock_.uptime();
}

void SimPointerEvents::setSecondsSinceLastEvent(InputEventType type, double seconds) {
    // Stores a moment, not a duration, so the idle time goes on growing: 20 seconds set at uptime
    // 50 stores 30, which reads as 30 seconds at uptime 60.
    lastEventUptime_[type] = clock_.uptime() - seconds;
}

} // namespace dorvo
