// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/SmokeCycle.h"

namespace dorvo::SmokeCycle {

namespace {

// The pose at the lips, one of two base poses of the loop: each row of kLoop picks this or
// smokingPose(), build() lays the row's own numbers over it, and plan() shares the result.
RigState puffPose() {
    RigState s;
    s.rightX = 104;
    s.rightY = 55;
    s.rightElbowX = 128;
    s.rightElbowY = 80;
    s.cigaretteX = 96.3;
    s.cigaretteY = 50.6;
    s.cigaretteAlpha = 1;
    s.lit = 1;
    s.weight = -0.6;
    s.smile = 0;
    s.mouthContact = 1;
    s.pucker = 1;
    s.rightWristAngle = -6;
    return s;
}

// One row of the loop: puff selects the base pose, and the six numbers after it replace the fields
// of the same names.
struct LoopKey {
    double time;
    bool puff;
    double smoke;
    double lean;
    double headTilt;
    double pucker;
    double inhale;
    double exhale;
};

constexpr LoopKey kLoop[] = {
    {0, false, 0.85, -0.8, 0.8, 0, 0, 0},       {0.75, false, 0.85, -0.8, 0.8, 0, 0, 0},
    {1.5, true, 0.6, 0.6, 0.4, 1, 0, 0},        {1.85, true, 0.6, 0.6, 0.2, 1, 1, 0},
    {2.3, true, 0.6, 0.6, -0.5, 1, 1, 0},       {2.85, false, 0.85, -0.8, 0.8, 0.5, 0.3, 0},
    {3.2, false, 0.85, -1.3, -1.8, 1, 0, 1},    {4.15, false, 0.85, -1.3, -1.8, 1, 0, 1},
    {4.65, false, 0.85, -0.8, -0.7, 0, 0, 1},   {5.2, false, 0.85, -0.8, 0.8, 0, 0, 0},
    {kLength, false, 0.85, -0.8, 0.8, 0, 0, 0},
};

RigPlan build() {
    const RigState smoking = RigState::smokingPose();
    const RigState puff = puffPose();
    std::vector<RigKey> keys;
    for (const LoopKey& key : kLoop) {
        RigState state = key.puff ? puff : smoking;
        // These six always come from the row, whatever the base pose holds: the key at 1.5 s takes
        // rightX 104 from the puff pose but lean 0.6 from kLoop.
        state.smoke = key.smoke;
        state.lean = key.lean;
        state.headTilt = key.headTilt;
        state.pucker = key.pucker;
        state.inhale = key.inhale;
        state.exhale = key.exhale;
        keys.push_back({key.time, state});
    }
    return RigPlan(std::move(keys), false);
}

} // namespace

const RigPlan& plan() {
    static const RigPlan shared = build();
    return shared;
}

} // namespace dorvo::SmokeCycle
