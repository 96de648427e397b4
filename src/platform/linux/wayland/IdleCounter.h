// SPDX-License-Identifier: GPL-3.0-or-later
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
    // counter that did not reset after a move proves nothing by itself.
    virtual bool stopsWhileIdleInhibited() const = 0;
    // Whether the counter is found silent now: another client inhibits idling, and input goes uncounted
    // meanwhile, so secondsSinceInput says nothing of the user. Only a counter that stops while idling is
    // inhibited ever is; it can tell only while followed.
    virtual bool silenced() const { return false; }
    // The counter is followed closely from now on (the movement step runs), or no longer. A counter that must
    // prove now and then that it still counts does so only meanwhile.
    virtual void setFollowed(bool followed) { (void)followed; }
    // For a counter that stops while idling is inhibited: whether it counted input after the monotonic second
    // `at` (true), or went on counting since and saw none (false); absent while it cannot tell.
    virtual std::optional<bool> countedInputSince(double at) const {
        (void)at;
        return std::nullopt;
    }
};

} // namespace dorvo
