#pragma once

#include "platform/PointerEvents.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/XInput2IdleTimes.h"

#include <memory>

namespace dorvo {

// The X pointer on a connection of its own: location and held buttons from XQueryPointer (root-window pixels,
// the space the screens' bounds use), moves posted through XTEST as if the user moved the mouse, idle times
// from an XInput2IdleTimes on the same display. Never clicks or types. Without a server the location and the
// move are absent and no button is held. Main thread only.
//
// A pointer warped by another program (xdotool's absolute move, some remote-control tools) moves without any
// device event, so no raw event tells of it. While input is watched, asking for the mouse-moved idle time
// also looks where the pointer is: when it stands elsewhere than the last look or our own move left it, and
// no raw motion came since, that move counts as the user's, at the moment it is noticed.
class X11PointerEvents : public PointerEvents {
public:
    // Opens `displayName` (nullptr: $DISPLAY).
    explicit X11PointerEvents(const char* displayName = nullptr);

    unsigned pressedMouseButtons() const override;
    double secondsSinceLastEvent(InputEventType type) const override;
    std::optional<DisplayPoint> location() const override;
    // Absent without a server or without XTEST; the point is rounded to whole pixels.
    std::optional<PointerMove> makeMouseMoved(DisplayPoint to) override;
    void post(const PointerMove& move) override;
    // Raw input is selected on the server only while a watch lives.
    std::unique_ptr<Subscription> watchInput() override;

private:
    // Seconds since the pointer was last seen moved without a raw motion event; large when never.
    double secondsSinceUnexplainedMove() const;

    X11Connection connection_;
    bool hasXTest_ = false;
    std::unique_ptr<XInput2IdleTimes> idle_;
    // Where the pointer stood at the last look (or where our last move put it), and when (monotonic seconds).
    mutable std::optional<DisplayPoint> lastPosition_;
    mutable double lastPositionAt_ = 0;
    mutable std::optional<double> unexplainedMoveAt_;
};

} // namespace dorvo
