// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"
#include "mascot/RigState.h"

namespace dorvo {

// Where the body is in one frame: idle breathing and sway, lean, weight shift and squash about the body's
// base at (85, 124). `transform` maps body-space points into the design square.
struct RigBodyMotion {
    AffineTransform transform;
    double angle = 0;     // body tilt, degrees
    double headAngle = 0; // head tilt, degrees

    // `clock` is wall-clock seconds; when `moving` is false there is no breathing or sway.
    RigBodyMotion(const RigState& state, double clock, bool moving);

    // Head space to the design square: the head turns about the neck (86, 68), then follows the body.
    AffineTransform headTransform() const;
};

} // namespace dorvo
