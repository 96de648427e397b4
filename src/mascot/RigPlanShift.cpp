// SPDX-License-Identifier: GPL-3.0-or-later
// The transition plans between work and break.
#include "mascot/RigPlan.h"

#include <initializer_list>

namespace dorvo {

namespace {

using Field = double RigState::*;

// Copies the listed fields of `from` into `state`.
RigState keeping(RigState state, const RigState& from, std::initializer_list<Field> fields) {
    // `state` is the function's own copy, so the caller's pose is left unchanged.
    for (Field field : fields) {
        state.*field = from.*field;
    }
    return state;
}

// Below this the hand holds no cigarette worth flicking.
constexpr double kCigaretteInHand = 0.2;

// To work with a cigarette in hand: flick it away, stomp on it, grind it out, then celebrate.
RigPlan flickToWork(const RigState& f) {
    // The current state is the first key, so the plan begins without a jump whatever the figure
    // was doing.
    std::vector<RigKey> keys;
    keys.push_back({0, f});

    RigState windUp;
    windUp.rightX = 126;
    windUp.rightY = 72;
    windUp.rightElbowX = 130;
    windUp.rightElbowY = 88;
    windUp.cigaretteX = 131;
    windUp.cigaretteY = 68;
    windUp.cigaretteAngle = -35;
    windUp.smoke = 0.12;
    windUp.lean = -2.5;
    windUp.dip = 1;
    windUp.weight = -1.5;
    windUp.smile = 0.25;
    windUp.rightWristAngle = -33;
    // Fields kept from `f` have equal values at both keys, so they stand still during the wind-up.
    // Letting them fall to their defaults here would, for example, start changing the cigarette's
    // alpha while it is still in the hand.
    keys.push_back(
        {0.18, keeping(windUp, f,
                       {&RigState::bootLift, &RigState::bootAngle, &RigState::grind, &RigState::footX,
                        &RigState::cigaretteAlpha, &RigState::cigaretteFree, &RigState::lit, &RigState::headTilt,
                        &RigState::exhaleAge, &RigState::ash, &RigState::impactAge, &RigState::armsBehind})});

    RigState release;
    release.rightX = 135;
    release.rightY = 92;
    release.rightElbowY = 83;
    release.cigaretteX = 140;
    release.cigaretteY = 88;
    release.cigaretteAngle = 25;
    release.smoke = 0.12;
    release.lean = 2.5;
    release.weight = 0.6;
    release.headTilt = -1;
    release.smile = 0.55;
    release.rightWristAngle = 16;
    // This key's time must match kRelease in RigPlan.cpp: `sample` reads the hand-held cigarette's
    // position and angle at that moment as the start of the flight. The head tilt is no longer
    // kept, as this pose sets its own.
    keys.push_back({0.4, keeping(release, f,
                                 {&RigState::bootLift, &RigState::bootAngle, &RigState::grind, &RigState::footX,
                                  &RigState::cigaretteAlpha, &RigState::cigaretteFree, &RigState::lit,
                                  &RigState::exhaleAge, &RigState::ash, &RigState::impactAge, &RigState::armsBehind})});

    RigState followThrough;
    followThrough.rightX = 125;
    followThrough.rightY = 110;
    followThrough.rightElbowX = 130;
    followThrough.rightElbowY = 86;
    followThrough.lean = 3.5;
    followThrough.weight = 0.4;
    followThrough.headTilt = 1.5;
    followThrough.rightWristAngle = -8;
    // From here on the poses start from the defaults and take nothing from `f`. They set no
    // cigarette position because `sample` computes it for the rest of the plan.
    keys.push_back({0.58, followThrough});

    RigState watch;
    watch.lean = -2.2;
    watch.weight = -3.7;
    watch.headTilt = 2.5;
    keys.push_back({0.78, watch});

    RigState bootUp;
    bootUp.bootLift = 16;
    bootUp.bootAngle = -12;
    bootUp.lean = -3.2;
    bootUp.dip = -0.5;
    bootUp.weight = -4.5;
    bootUp.headTilt = 3;
    // The boot is at its highest here, and the weight has already moved to the left, over the
    // planted boot.
    keys.push_back({1.08, bootUp});

    RigState stomp;
    stomp.lean = -3.2;
    stomp.dip = 1;
    stomp.weight = -4.5;
    stomp.headTilt = 3.5;
    // The stomp lands at kGroundOut, when `sample` hides the cigarette and starts the impact age.
    // It must also end no later than kStompEnd, or the boot would come down on the ordinary spline
    // instead of speeding up.
    keys.push_back({1.28, stomp});

    RigState impact;
    impact.lean = -0.5;
    impact.dip = 4.4;
    impact.weight = -4.5;
    impact.headTilt = 4.5;
    // The body sinks deepest 0.09 s after the boot lands. RigBodyMotion turns the dip of 4.4 into
    // a squash to about 97 % of the height.
    keys.push_back({1.37, impact});

    RigState recover;
    recover.lean = -3.2;
    recover.dip = 0.2;
    recover.weight = -4.5;
    recover.headTilt = 1.2;
    keys.push_back({1.62, recover});

    RigState grinding;
    grinding.grind = 1;
    grinding.lean = -1.7;
    grinding.dip = 0.9;
    grinding.weight = -2.8;
    grinding.headTilt = 2;
    keys.push_back({1.82, grinding});
    // The same pose twice gives zero slope at both ends, so grind stays at exactly 1 for 0.68 s
    // while FootPose makes the boot wobble.
    keys.push_back({2.5, grinding});

    RigState ash;
    ash.ash = 0.8;
    // `raw` returns this 0.8, but `sample` puts its own fade in its place, about 0.68 at this
    // time.
    keys.push_back({2.85, ash});
    keys.push_back({3.1, RigState{}});

    // The neutral pose at 3.1 serves as the celebration's start, so its keys fall at 3.45 and
    // 3.95.
    for (const RigKey& key : RigPlan::celebration(3.1)) {
        keys.push_back(key);
    }
    return RigPlan(std::move(keys), true);
}

// To work with empty hands: back to the neutral pose, then celebrate.
RigPlan straightToWork(const RigState& f) {
    // The keys end up at 0, 0.5, 0.85 and 1.35. The plan is not marked as activating, so no
    // cigarette flies and no stomp is timed.
    std::vector<RigKey> keys{{0, f}, {0.5, RigState{}}};
    for (const RigKey& key : RigPlan::celebration(0.5)) {
        keys.push_back(key);
    }
    return RigPlan(std::move(keys), false);
}

// To break: reach for the pocket, bring up a cigarette, light it, take the first drag, settle into smoking.
RigPlan toBreak(const RigState& f) {
    std::vector<RigKey> keys;
    keys.push_back({0, f});

    RigState pocket;
    pocket.rightX = 94;
    pocket.rightElbowX = 124;
    pocket.rightElbowY = 94;
    // The cigarette is already placed 5 points right of the hand, the same offset as in the next
    // pose, so it travels with the hand as it comes up.
    pocket.cigaretteX = 99;
    pocket.lean = 2;
    pocket.dip = 0.9;
    pocket.weight = 1.3;
    pocket.headTilt = -1;
    pocket.smile = 0.35;
    pocket.rightWristAngle = -18;
    keys.push_back({0.3, pocket});

    RigState draw;
    draw.rightX = 109;
    draw.rightY = 91;
    draw.rightElbowX = 130;
    draw.rightElbowY = 84;
    draw.cigaretteX = 114;
    draw.cigaretteY = 87;
    draw.cigaretteAlpha = 1;
    draw.lean = 2;
    draw.dip = 0.9;
    draw.weight = 1.3;
    draw.headTilt = -1;
    draw.smile = 0;
    draw.rightWristAngle = -25;
    keys.push_back({0.65, draw});

    RigState light;
    light.rightX = 104;
    light.rightY = 55;
    light.leftX = 111;
    light.leftY = 71;
    light.leftElbowX = 91;
    light.leftElbowY = 89;
    light.rightElbowX = 128;
    light.rightElbowY = 80;
    // Here the cigarette leaves its usual place beside the hand, 5 right and 4 up, and goes to the
    // mouth instead. The drag below repeats these coordinates, which keeps it still from 1.1 to
    // 1.9 s.
    light.cigaretteX = 96.3;
    light.cigaretteY = 50.6;
    light.cigaretteAlpha = 1;
    light.lighter = 1;
    light.lean = 1.5;
    light.weight = -0.6;
    light.headTilt = 1;
    light.smile = 0;
    light.mouthContact = 1;
    light.pucker = 1;
    light.rightWristAngle = -6;
    keys.push_back({1.1, light});

    // Copying `light` holds both arms in place while only the flame changes.
    RigState spark = light;
    spark.flame = 0.65;
    keys.push_back({1.35, spark});

    RigState burning = light;
    burning.flame = 1;
    burning.lit = 1;
    burning.inhale = 0.6;
    keys.push_back({1.65, burning});

    // Built from the defaults rather than from `light`, so the left arm, the lighter and the flame
    // go back to rest while the right hand stays at the mouth.
    RigState drag;
    drag.rightX = 104;
    drag.rightY = 55;
    drag.rightElbowX = 128;
    drag.rightElbowY = 80;
    drag.cigaretteX = 96.3;
    drag.cigaretteY = 50.6;
    drag.cigaretteAlpha = 1;
    drag.smoke = 0.3;
    drag.lit = 1;
    drag.lean = 0.6;
    drag.weight = -0.6;
    drag.headTilt = 0.4;
    drag.smile = 0;
    drag.mouthContact = 1;
    drag.pucker = 1;
    drag.inhale = 0.4;
    drag.rightWristAngle = -6;
    keys.push_back({1.9, drag});

    // A full second is left for lowering the hand into the smoking pose.
    keys.push_back({2.9, RigState::smokingPose()});
    return RigPlan(std::move(keys), false);
}

} // namespace

RigPlan RigPlan::shift(bool running, const RigState& from) {
    if (!running) {
        return toBreak(from);
    }
    // A cigarette still fading in at alpha 0.1 is simply dropped; from 0.2 up it is flicked away.
    // The way to break does not look at alpha at all.
    if (from.cigaretteAlpha < kCigaretteInHand) {
        return straightToWork(from);
    }
    return flickToWork(from);
}

} // namespace dorvo
