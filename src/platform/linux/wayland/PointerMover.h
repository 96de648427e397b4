#pragma once

#include "platform/linux/wayland/MechanismStatus.h"

namespace dorvo {

// One way to move the pointer of a Wayland session, as if the user moved the mouse: relative motion in the
// compositor's logical pixels. Never clicks or types. Main thread only.
class PointerMover {
public:
    virtual ~PointerMover() = default;
    // Whether this mechanism can move the pointer now, checked live.
    virtual MechanismStatus status() const = 0;
    // Sends one motion by (dx, dy); false when it could not be sent (the mechanism is gone or refused).
    virtual bool moveBy(double dx, double dy) = 0;
};

} // namespace dorvo
