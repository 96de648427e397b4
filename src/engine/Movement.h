// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DisplayGeometry.h"
#include "platform/Platform.h"
#include "settings/Preferences.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvo {

// Where one movement step takes the pointer from `from` inside the allowed bounds `in`: a step of `distance`
// points right/down when `positive` ("Horizontal", any unknown pattern, "Vertical"; left/up otherwise), or side
// `phase` (0...15) of a clockwise 16-gon of circumradius `distance` ("Circle", which ignores `positive`).
// When the step would leave `in` it is taken backwards; when that leaves `in` too, `from` is returned.
DisplayPoint movementDestination(DisplayPoint from, const DisplayRect& in, bool positive, double distance,
                                 const Choice<Pattern>& pattern, int phase);

// What a movement step found, for the controller to act on.
enum class WiggleOutcome {
    Skipped,         // nothing to do now (not working, a held button, recent input, pointer out of bounds, ...)
    PauseNeeded,     // the console session is not interactive: the controller pauses
    ReconcileNeeded, // no event can be posted (no permission, or nothing can move the pointer): the controller
                     // reconciles
    InputUnknown,    // the session does not tell the user's input now: the pointer stays still, and the
                     // controller says why
    Stayed,          // the step ran but the pointer could not move (no room, or no event could be made)
    Moved,           // a pointer-moved event was posted
};

// The pointer-movement step and its memory across steps. Main thread only.
class PointerMover {
public:
    // Allowed distance from a display's edges, in points; keeps the pointer out of screen corners.
    static constexpr double kEdgeMargin = 12;
    // A mouse-moved event this close (seconds) to our last post, with the pointer still where that post put
    // it, is our own echo, not the user.
    static constexpr double kEchoWindow = 0.2;

    explicit PointerMover(Platform& platform) : platform_(platform) {}

    // One step of the movement timer. `running` and `locked` are the controller's flags; `distance` in points.
    WiggleOutcome wiggle(bool running, bool locked, const Preferences& preferences, std::int64_t distance);

    // Direction of the next straight step; flips after every posted event.
    bool positive = true;
    // Step of the circle pattern, 0...15; advances with every step that gets as far as choosing a destination.
    int movementPhase = 0;
    // When the last pointer event was posted; the earliest representable instant before the first.
    Date lastInjection = Date::min();
    // Where the last posted event put the pointer (a display's pointer sits on whole pixels); absent before the
    // first.
    std::optional<DisplayPoint> lastInjectionPoint;
    // Where the last posted step meant to put the pointer, to the fraction of a point. While the pointer is still
    // where that step landed, the next step goes on from the exact position, so steps shorter than a pixel add
    // up instead of rounding away. Absent before the first posted step.
    std::optional<DisplayPoint> exactPosition;

private:
    bool userWasActive(const Preferences& preferences) const;
    // The step where the session does not tell where the pointer is: by an offset from wherever it is.
    WiggleOutcome wiggleBy(const Preferences& preferences, std::int64_t distance);
    bool pointerStillAtLastInjection() const;

    Platform& platform_;
};

} // namespace dorvo
