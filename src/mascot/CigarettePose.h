// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"
#include "mascot/RigBodyMotion.h"
#include "mascot/RigState.h"

namespace dorvo {

// Where the cigarette is drawn and where the right hand grips it, in the design square. A held cigarette
// follows the body, at the mouth it follows the head, and a free one keeps its own coordinates.
struct CigarettePose {
    Point point;
    double angle = 0; // degrees
    Point grip;       // where the right hand is drawn

    CigarettePose(const RigState& state, const RigBodyMotion& body);
};

} // namespace dorvo
