// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/RigPlan.h"

#include "mascot/DanceCycle.h"
#include "mascot/RigBodyMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvo {

namespace {

// The activating plan's thrown cigarette: it leaves the hand at kRelease, flies for kFlight seconds under a
// downward acceleration of 2·kFall points/s², lands at kLanding, bounces kBounce points up for kBounceTime and
// is ground out of sight at kGroundOut. The ash then fades between kAshFade and kAshFade + kAshFadeTime.
constexpr double kRelease = 0.4;
constexpr double kFlight = 0.54;
constexpr double kFall = 220;
constexpr Point kLanding{115, 152.7};
constexpr double kLandingAngle = 180;
constexpr double kBounce = 0.8;
constexpr double kBounceTime = 0.1;
constexpr double kGroundOut = 1.28;
constexpr double kAshFade = 2.7;
constexpr double kAshFadeTime = 0.4;
// Segments of the activating plan ending by this time in which the boot falls use an accelerating stomp.
constexpr double kStompEnd = 1.281;

} // namespace

// Key times must strictly increase, because the slopes divide by the gaps between them. The states
// are flattened into arrays here so that the spline can treat every field alike.
RigPlan::RigPlan(std::vector<RigKey> keys, bool activating) : keys_(std::move(keys)), activating_(activating) {
    const std::size_t n = keys_.size();
    vectors_.reserve(n);
    for (const RigKey& key : keys_) {
        vectors_.push_back(key.state.values());
    }
    // The first and last slopes stay 0, so a plan starts and ends at rest. With two keys that
    // leaves a plain ease-in, ease-out.
    tangents_.assign(n, RigState::Values{});
    if (n < 3) {
        return;
    }
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const double h0 = keys_[j].time - keys_[j - 1].time;
        const double h1 = keys_[j + 1].time - keys_[j].time;
        for (std::size_t k = 0; k < RigState::kCount; ++k) {
            const double s0 = (vectors_[j][k] - vectors_[j - 1][k]) / h0;
            const double s1 = (vectors_[j + 1][k] - vectors_[j][k]) / h1;
            // Where a value turns round or stays flat on one side, the slope remains 0. This
            // prevents overshoot and lets two equal keys hold a pose exactly.
            if (s0 * s1 > 0) {
                // A weighted harmonic mean, which leans towards the gentler side: with equal gaps
                // and slopes 1 and 3 it gives 1.5, not 2.
                tangents_[j][k] = 3 * (h0 + h1) / ((2 * h1 + h0) / s0 + (h1 + 2 * h0) / s1);
            }
        }
    }
}

RigState RigPlan::raw(double t) const {
    if (keys_.empty()) {
        return RigState{};
    }
    if (keys_.size() == 1 || t <= keys_.front().time) {
        return keys_.front().state;
    }
    if (t >= keys_.back().time) {
        return keys_.back().state;
    }
    std::size_t i = 0;
    // t lies strictly between the first and last key times here, so i + 1 stays in range.
    while (keys_[i + 1].time < t) {
        ++i;
    }
    const double delta = keys_[i + 1].time - keys_[i].time;
    const double u = (t - keys_[i].time) / delta;
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double h00 = 2 * u3 - 3 * u2 + 1;
    // Slopes are per second while u runs from 0 to 1, hence the factor delta.
    const double h10 = (u3 - 2 * u2 + u) * delta;
    const double h01 = 3 * u2 - 2 * u3;
    const double h11 = (u3 - u2) * delta;

    const RigState::Values& p0 = vectors_[i];
    const RigState::Values& p1 = vectors_[i + 1];
    const RigState::Values& m0 = tangents_[i];
    const RigState::Values& m1 = tangents_[i + 1];
    RigState state;
    for (std::size_t k = 0; k < RigState::kCount; ++k) {
        state.*RigState::kFields[k] = p0[k] * h00 + m0[k] * h10 + p1[k] * h01 + m1[k] * h11;
    }

    const double b0 = keys_[i].state.bootLift;
    const double b1 = keys_[i + 1].state.bootLift;
    // Falling with u² makes the boot fastest when it lands: halfway through a drop from 16 to 0 it
    // is still at 12.
    if (activating_ && keys_[i + 1].time <= kStompEnd && b1 < b0) {
        state.bootLift = b0 + (b1 - b0) * u2;
    }
    return state;
}

RigState RigPlan::sample(double t, std::optional<double> clock) const {
    RigState state = raw(t);
    if (!activating_ || keys_.empty() || t < kRelease || t > keys_.back().time) {
        return state;
    }
    // The flight starts where the hand was at release, so that pose is rebuilt on every call. The
    // clock is wound back to that moment too: clock 100.9 at t = 0.9 gives 100.4. The start point
    // thus stays put while breathing and sway go on.
    const RigState release = raw(kRelease);
    const double c = clock.value_or(t);
    const RigBodyMotion body(release, c - t + kRelease, true);
    const Point hand = body.transform.apply({release.cigaretteX, release.cigaretteY});

    const double b = t - kRelease;
    if (b < kFlight) {
        const double a0 = release.cigaretteAngle + body.angle;
        state.cigaretteX = hand.x + b * (kLanding.x - hand.x) / kFlight;
        // The starting speed is solved so that the curve passes through hand.y at b = 0 and
        // kLanding.y at b = kFlight.
        state.cigaretteY = hand.y + b * (kLanding.y - hand.y - kFall * kFlight * kFlight) / kFlight + kFall * b * b;
        state.cigaretteAngle = a0 + (kLandingAngle - a0) * b / kFlight;
    } else {
        const double q = (b - kFlight) / kBounceTime;
        state.cigaretteX = kLanding.x;
        // The negative sine lifts the cigarette, as y grows downward: 151.9 at mid-bounce. Capping
        // q at 1 keeps it on the ground afterwards.
        state.cigaretteY = kLanding.y + kBounce * std::sin(-std::numbers::pi * std::min(q, 1.0));
        state.cigaretteAngle = kLandingAngle;
    }
    // Taken from the first key instead of the spline, so the cigarette does not fade in flight.
    state.cigaretteAlpha = t < kGroundOut ? keys_.front().state.cigaretteAlpha : 0;
    state.cigaretteFree = 1;
    // Negative until the cigarette is ground out, which FramePacing reads as no dust yet.
    state.impactAge = t - kGroundOut;
    if (t >= kGroundOut) {
        // Replaces the keyed ash: full until 2.7 s, 0.5 at 2.9 s, gone at 3.1 s.
        state.ash = 1 - smooth((t - kAshFade) / kAshFadeTime);
    }
    return state;
}

// No key is made for `start` itself; the caller supplies the pose held at that time.
std::vector<RigKey> RigPlan::celebration(double start) {
    RigState armsUp;
    armsUp.rightX = 137;
    armsUp.rightY = 55;
    armsUp.leftX = 42;
    armsUp.leftY = 57;
    armsUp.leftElbowX = 34;
    armsUp.leftElbowY = 78;
    armsUp.rightElbowX = 143;
    armsUp.rightElbowY = 78;
    armsUp.headTilt = -1;
    return {RigKey{start + 0.35, armsUp}, RigKey{start + 0.85, DanceCycle::sample(0)}};
}

} // namespace dorvo
