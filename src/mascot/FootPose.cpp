// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/FootPose.h"

#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

// Places one boot for a frame in a single pass. Design coordinates, shifted by footX and lift for
// the right boot, feed a turn about the heel and then a grinding shear, giving `transform`. The
// ankle comes last because it is read through that finished matrix.
constexpr Size kBootSize{34, 20};

} // namespace

FootPose::FootPose(bool right, const RigState& state, double clock, bool moving) {
    Point pivot;
    Point sole;
    double angle = 0;
    double wobble = 0;
    if (right) {
        // y grows downward, so lift is subtracted below.
        const double lift = std::max(state.bootLift, 0.0);
        const double x = state.footX;
        angle = state.bootAngle;
        pivot = {100 + x, 137 - lift};
        sole = {108 + x, 154 - lift};
        rect = Rect{{91 + x, 134 - lift}, kBootSize};
        wobble = moving ? std::sin(18 * clock) * state.grind : 0;
    } else {
        pivot = {74, 137};
        sole = {66, 154};
        rect = Rect{{49, 134}, kBootSize};
    }
    // Turn about the heel pivot, then squash and shear about the sole while grinding.
    const AffineTransform grindShear{1 + 0.035 * wobble, 0, 0.1 * wobble, 1, 0, 0};
    transform = AffineTransform::rotation(degreesToRadians(angle), pivot)
                    .concatenated(AffineTransform::translation(-sole.x, -sole.y))
                    .concatenated(grindShear)
                    .concatenated(AffineTransform::translation(sole.x, sole.y));
    // The turn leaves the pivot fixed, but the shear does not: with wobble 1 and no lift, angle or
    // slide, (100, 137) goes to about (98, 137).
    ankle = transform.apply(pivot);
}

} // namespace dorvo
