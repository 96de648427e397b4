// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/CigarettePose.h"

#include <cmath>

namespace dorvo {

namespace {

// Where the cigarette sits between the lips, in head space.
constexpr Point kMouth{96.3, 50.6};
// At the mouth the fingers pinch the cigarette this far along and across from its point.
constexpr double kGripAlong = 8;
constexpr double kGripAcross = 4;

} // namespace

CigarettePose::CigarettePose(const RigState& state, const RigBodyMotion& body) {
    const Point own{state.cigaretteX, state.cigaretteY};
    const Point inHand = body.transform.apply(own);
    const Point atMouth = body.headTransform().apply(kMouth);
    const Point held = mixPoint(inHand, atMouth, clamp01(state.mouthContact));
    point = mixPoint(held, own, clamp01(state.cigaretteFree));
    angle = state.cigaretteAngle + (1 - state.cigaretteFree) * (body.angle + body.headAngle * state.mouthContact);

    const double alpha = degreesToRadians(angle);
    const Point target{point.x + kGripAlong * std::cos(alpha) - kGripAcross * std::sin(alpha),
                       point.y + kGripAlong * std::sin(alpha) + kGripAcross * std::cos(alpha)};
    const Point hand = body.transform.apply({state.rightX, state.rightY});
    grip = mixPoint(hand, target, clamp01(state.mouthContact));
}

} // namespace dorvo
