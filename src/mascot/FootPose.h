// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"
#include "mascot/RigState.h"

namespace dorvo {

// One boot in one frame. Only the right boot lifts, turns, slides and grinds; the left stays planted.
struct FootPose {
    Rect rect;                 // the boot picture's rectangle in boot space (34 × 20)
    AffineTransform transform; // boot space to body space
    Point ankle;               // where the leg meets the boot

    // `clock` is wall-clock seconds; the grinding wobble runs only when `moving`.
    FootPose(bool right, const RigState& state, double clock, bool moving);
};

} // namespace dorvo
