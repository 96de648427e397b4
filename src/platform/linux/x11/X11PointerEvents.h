// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PointerEvents.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XInput2IdleTimes.h"

#include <memory>
#include <optional>

namespace dorvo {

// The X pointer on a connection of its own: location and held buttons from XQueryPointer (root-window pixels,
// the space the screens' bounds use), moves posted through XTEST as if the user moved the mouse, idle times
// from an XInput2IdleTimes on the same display. Never clicks or types. Without a server the location and the
// move are absent and no button is held. Main thread only.
class X11PointerEvents : public PointerEvents {
public:
    // Opens `displayName` (nullptr: $DISPLAY).
    explicit X11PointerEvents(const char* displayName = nullptr);

    unsigned pressedMouseButtons() const override;
    double secondsSinceLastEvent(InputEventType type) const override;
    std::optional<DisplayPoint> location() const override;
    // Absent without a server or without XTEST; the point is rounded to whole pixels.
    std::optional<PointerMove> makeMouseMoved(DisplayPoint to) override;
    // Returns once the server has made the move.
    void post(const PointerMove& move) override;
    // Raw input is selected on the server only while a watch lives.
    std::unique_ptr<Subscription> watchInput() override { return idle_->watch(); }

private:
    // Where the pointer is on the root window and which buttons and modifiers are down (XQueryPointer).
    struct PointerState {
        bool sameScreen = false; // false: the pointer is on another X screen
        int rootX = 0;
        int rootY = 0;
        unsigned mask = 0;
    };
    std::optional<PointerState> queryPointer() const;

    X11Connection connection_;
    bool hasXTest_ = false;
    std::unique_ptr<XInput2IdleTimes> idle_;
};

} // namespace dorvo
