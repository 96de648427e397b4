// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/RigBodyMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvo {

namespace {

// Turns a rig state and a clock into the body's matrix and tilt angles. The body angle is worked
// out first because the head angle and the matrix both depend on it; headTransform then reuses the
// stored results.
constexpr Point kBase{85, 124};
constexpr Point kNeck{86, 68};
constexpr double kBreathPeriod = 3.8;
constexpr double kSwayPeriod = 5.6;
constexpr double kSwayDegrees = 0.6;

} // namespace

RigBodyMotion::RigBodyMotion(const RigState& state, double clock, bool moving) {
    double breath = 0;
    double sway = 0;
    if (moving) {
        const double w = 2 * std::numbers::pi * clock;
        breath = std::sin(w / kBreathPeriod);
        sway = kSwayDegrees * std::sin(w / kSwayPeriod);
    }
    angle = sway + state.lean;
    // The head undoes 40 % of the body's tilt: a lean of 5 gives −2 here, so it ends up 3 degrees
    // off upright.
    headAngle = state.headTilt - 0.4 * angle + 0.3 * breath;

    const double d = std::max(state.dip, 0.0);
    // Only a downward dip squashes; a negative one just raises the body through the last
    // translation.
    const double sx = 1 + 0.003 * breath + 0.003 * d + 0.006 * state.inhale;
    const double sy = 1 + 0.006 * breath - 0.007 * d + 0.014 * state.inhale;
    transform = AffineTransform::translation(-kBase.x, -kBase.y)
                    .concatenated(AffineTransform::scaling(sx, sy))
                    .concatenated(AffineTransform::rotation(degreesToRadians(angle)))
                    .concatenated(AffineTransform::translation(
                        kBase.x + state.weight, kBase.y + state.dip - 0.65 * breath - 0.7 * state.inhale));
}

AffineTransform RigBodyMotion::headTransform() const {
    return AffineTransform::rotation(degreesToRadians(headAngle), kNeck).concatenated(transform);
}

} // namespace dorvo
