#pragma once

#include "platform/linux/wayland/MechanismStatus.h"

#include <optional>

namespace dorvo {

// The session's one idle counter on Wayland: no compositor tells kinds of input apart, and this program's
// own pointer moves count as input there too. Main thread only.
class IdleCounter {
public:
    virtual ~IdleCounter() = default;
    virtual MechanismStatus status() const = 0;
    // Seconds since the session's last input of any kind, as well as the mechanism can tell; absent when it
    // cannot tell at all.
    virtual std::optional<double> secondsSinceInput() const = 0;
    // Whether the counter stops while any client inhibits idling (a video player's idle inhibitor): then a
    // counter that did not reset after a move proves nothing.
    virtual bool stopsWhileIdleInhibited() const = 0;
};

} // namespace dorvo
