// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"
#include "platform/InputEventType.h"
#include "platform/Subscription.h"

#include <memory>
#include <optional>

namespace dorvo {

// A pointer-moved event made but not yet posted: to a place, or, where the pointer's place is unknown, by an
// offset from wherever it is.
struct PointerMove {
    DisplayPoint to{};
    // Set for a move by an offset; `to` is then meaningless.
    std::optional<DisplayPoint> by{};
};

// The pointer and the user's recent input. Main thread only. Coordinates are global display points.
class PointerEvents {
public:
    virtual ~PointerEvents() = default;
    // Bit mask of the mouse buttons held now (bit 0 left, bit 1 right, ...); 0 when none.
    virtual unsigned pressedMouseButtons() const = 0;
    // Seconds since the last input event of `type` in the whole session, as the system counts them (events
    // this program posted may count too, see the movement step's echo test); large when there was none. Each
    // event counts from the moment the system received it, however late this program reads it. Exact per
    // kind while an input watch lives; outside one a backend may answer the session's idle time for any kind.
    virtual double secondsSinceLastEvent(InputEventType type) const = 0;
    // Follows the user's input kind by kind while the returned handle lives (handles may overlap). Input from
    // just before the watch began still counts. Following input can cost a wake-up per key or move, so it is
    // asked for only while the movement step runs.
    virtual std::unique_ptr<Subscription> watchInput() = 0;
    // Whether the session tells this program about the user's input now. Where it does not (it reports no
    // input at all, or its counter falls silent while another program holds off the screen saver), the answers
    // of secondsSinceLastEvent prove nothing, and the pointer must not move. Asked by the movement step, while
    // an input watch lives.
    virtual bool inputKnown() const { return true; }
    // Whether the session tells where the pointer is. Where it does not (a Wayland client), location() answers
    // at most a place this program put the pointer itself, and moves are made by offsets (makeMouseMovedBy).
    virtual bool tellsLocation() const { return true; }
    // The pointer's current location; absent when it cannot be read.
    virtual std::optional<DisplayPoint> location() const = 0;
    // Makes a mouse-moved event (left button in its button field) to `to`; absent when it cannot be made.
    virtual std::optional<PointerMove> makeMouseMoved(DisplayPoint to) = 0;
    // Makes a mouse-moved event by `offset` from wherever the pointer is, for a session that does not tell where
    // that is; absent when it cannot be made (a session that tells the location makes none).
    virtual std::optional<PointerMove> makeMouseMovedBy(DisplayPoint offset) {
        (void)offset;
        return std::nullopt;
    }
    // Posts a made event at the input level, as if the user moved the mouse. Never clicks or types.
    virtual void post(const PointerMove& move) = 0;
};

} // namespace dorvo
