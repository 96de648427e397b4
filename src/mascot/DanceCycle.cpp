// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DanceCycle.h"

#include "mascot/Geometry.h"

#include <cmath>
#include <numbers>

namespace dorvo::DanceCycle {

namespace {

constexpr double kStep = 1.8;
constexpr double kFadeIn = 0.8;
constexpr Point kNeck{86, 68};
constexpr Point kLeftHand{63, 33};
constexpr Point kRightHand{109, 33};

} // namespace

RigState sample(double t) {
    // NaN needs its own test because `t < 0` is false for it.
    const double t0 = (std::isnan(t) || t < 0) ? 0 : t;
    const double phase = 2 * std::numbers::pi * t0 / kStep;
    // Scales every swaying term below, so the sway grows from the still pose instead of starting
    // at full size.
    const double e = smooth(t0 / kFadeIn);
    const double s = std::sin(phase);
    const double s2 = std::sin(2 * phase);

    RigState state;
    // Clears the fields listed in `kFields`, so that those not set below are 0 whatever their
    // defaults.
    for (double RigState::*field : RigState::kFields) {
        state.*field = 0;
    }
    // Turns both hands about the neck by the same angle as `lean`, with the opposite sign.
    const auto hands = AffineTransform::rotation(degreesToRadians(7.5 * e * s), kNeck);
    const Point left = hands.apply(kLeftHand);
    const Point right = hands.apply(kRightHand);
    state.leftX = left.x;
    state.leftY = left.y;
    state.rightX = right.x;
    state.rightY = right.y;
    state.leftElbowX = 30 - 2 * e * s;
    state.leftElbowY = 53 + 1.5 * e * s2;
    state.rightElbowX = 144 - 2 * e * s;
    state.rightElbowY = 52 - 1.5 * e * s2;
    state.lean = -7.5 * e * s;
    // The square keeps the dip from going negative and makes it peak twice per step, at 0.45 s and
    // 1.35 s of each 1.8 s, once at either end of the sway.
    state.dip = 3.6 * e * s * s;
    state.weight = 14 * e * s;
    state.headTilt = 4.5 * e * s;
    state.armsBehind = 1;
    state.smile = 1;
    state.cigaretteX = 120;
    state.cigaretteY = 102;
    state.exhaleAge = -10;
    state.impactAge = -10;
    state.rightWristAngle = -8;
    return state;
}

} // namespace dorvo::DanceCycle
