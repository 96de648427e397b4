// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"

namespace dorvo {

// A two-bone leg from hip to ankle. The knee bends outward (right leg to the right, left leg to the left)
// and rises and bends further as the boot lifts.
struct LegChain {
    Point hip;
    Point knee;
    Point ankle;

    // `lift` below 0 counts as 0.
    LegChain(Point hip, Point ankle, bool right, double lift);
};

} // namespace dorvo
