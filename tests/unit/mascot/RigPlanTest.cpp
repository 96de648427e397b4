// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/RigPlan.h"

#include "mascot/DanceCycle.h"
#include "mascot/RigBodyMotion.h"
#include "mascot/SmokeCycle.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

// Checks the timed pose plans that carry the mascot from one activity to another. A plan holds
// keys in time order; raw() blends between neighbouring keys, and sample() starts from that and,
// in an activating plan, overrides the cigarette, ash and impact age with a computed flight,
// bounce and stomp. The override begins at the release at 0.4 s and stops after the last key.
// shift() picks the plan from the direction of the change and from how visible the cigarette is.
// The general rules for blending are tried on all the kinds of plan, and the flick's timeline is
// then followed from release to rest.
RigState withCigarette() {
    return RigState::smokingPose();
}

struct NamedPlan {
    std::string name;
    RigPlan plan;
};

// Covers both ways to start work, the way back to a break, and the looping plan. The break starts
// in mid-dance, so its first key is not a resting pose.
std::vector<NamedPlan> everyPlan() {
    return {
        {"flick", RigPlan::shift(true, withCigarette())},
        {"short", RigPlan::shift(true, RigState{})},
        {"break", RigPlan::shift(false, DanceCycle::sample(0.45))},
        {"smoke", SmokeCycle::plan()},
    };
}

TEST(RigPlanTest, WithoutKeysOrWithOneKeyIsConstant) {
    RigState only;
    only.lean = 4;
    only.smile = 0.3;
    const RigPlan empty;
    // The activating flag is set on purpose: with a single key there is no segment to accelerate,
    // so the flag must change nothing.
    const RigPlan single({RigKey{1.5, only}}, true);
    for (double t : {-3.0, 0.0, 0.4, 1.5, 2.0, 100.0}) {
        EXPECT_EQ(empty.raw(t), RigState{}) << t;
        EXPECT_EQ(empty.sample(t), RigState{}) << t;
        EXPECT_EQ(single.raw(t), only) << t;
    }
}

TEST(RigPlanTest, HitsEveryKeyExactlyAndClampsOutside) {
    for (const auto& [name, plan] : everyPlan()) {
        SCOPED_TRACE(name);
        ASSERT_GE(plan.keys().size(), 3u);
        for (const RigKey& key : plan.keys()) {
            // The comparison is exact, because neighbouring segments meet at a key and both must
            // give its stored state without rounding.
            EXPECT_EQ(plan.raw(key.time), key.state) << key.time;
        }
        // Times before the first key or after the last hold the nearest end pose instead of
        // extending the curve.
        EXPECT_EQ(plan.raw(-1), plan.keys().front().state);
        EXPECT_EQ(plan.raw(plan.duration() + 5), plan.keys().back().state);
        EXPECT_EQ(plan.vectors().size(), plan.keys().size());
        EXPECT_EQ(plan.tangents().size(), plan.keys().size());
    }
}

TEST(RigPlanTest, NeverOvershootsNeighbouringKeys) {
    for (const auto& [name, plan] : everyPlan()) {
        SCOPED_TRACE(name);
        const auto& keys = plan.keys();
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            const auto a = keys[i].state.values();
            const auto b = keys[i + 1].state.values();
            // Steps 1 to 49 look only inside the segment; its two ends are covered by the exact
            // key test.
            for (int step = 1; step < 50; ++step) {
                const double t = keys[i].time + (keys[i + 1].time - keys[i].time) * step / 50.0;
                const auto v = plan.raw(t).values();
                for (std::size_t k = 0; k < RigState::kCount; ++k) {
                    // Each value must stay between its two neighbouring keys, with 1e-9 allowed
                    // for rounding. This also covers the accelerated stomp, which falls steadily
                    // from one key to the next.
                    EXPECT_GE(v[k], std::min(a[k], b[k]) - 1e-9) << "value " << k << " at " << t;
                    EXPECT_LE(v[k], std::max(a[k], b[k]) + 1e-9) << "value " << k << " at " << t;
                }
            }
        }
    }
}

TEST(RigPlanTest, InteriorSlopesAreWeightedHarmonicMeansOrZero) {
    auto keyWith = [](double time, double lean) {
        RigState s;
        s.lean = lean;
        return RigKey{time, s};
    };
    // lean: rising with slopes 1 then 2 over steps of 1 and 2 s; then a peak; then flat.
    const RigPlan plan({keyWith(0, 0), keyWith(1, 1), keyWith(3, 5), keyWith(4, 2), keyWith(5, 2)}, false);
    // The position of lean in the flat list of values, by which the tangents are indexed too.
    const std::size_t lean = 21;
    // With steps of 1 and 2 s the weights are 2 · 2 + 1 = 5 for slope 1 and 2 + 2 · 1 = 4 for
    // slope 2. The weighted harmonic mean is (5 + 4) / (5/1 + 4/2) = 9/7.
    EXPECT_DOUBLE_EQ(plan.tangents()[1][lean], 9.0 / 7.0);
    // The slope changes from 2 to −3 here, and any tangent other than 0 would carry the curve past
    // the peak of 5.
    EXPECT_EQ(plan.tangents()[2][lean], 0); // local extreme
    // The slope is −3 before this key and 0 after it. A tangent carried into the flat part would
    // make it dip below 2.
    EXPECT_EQ(plan.tangents()[3][lean], 0); // flat neighbour
    EXPECT_EQ(plan.tangents()[0][lean], 0); // ends keep slope 0
    EXPECT_EQ(plan.tangents()[4][lean], 0);
    // Halfway into the first segment: 0·h00 + 0 + 1·0.5 + (9/7)·1·(0.125 − 0.25).
    EXPECT_NEAR(plan.raw(0.5).lean, 0.5 - 9.0 / 7.0 * 0.125, 1e-12);
    // Two keys only: no slopes, plain smoothstep between them.
    const RigPlan two({keyWith(0, 0), keyWith(2, 4)}, false);
    // 0.5 s is a quarter of the 2 s segment, so lean is 4 · 0.15625 = 0.625.
    EXPECT_NEAR(two.raw(0.5).lean, 4 * smooth(0.25), 1e-12);
}

TEST(RigPlanTest, ActivatingPlanStompsWithAcceleration) {
    const RigPlan flick = RigPlan::shift(true, withCigarette());
    // The same keys with the flag off separate what the flag does from what the key poses do.
    const RigPlan sameKeys(flick.keys(), false);
    for (double u : {0.25, 0.5, 0.9}) {
        // The stomp runs from 1.08 to 1.28 s. Halfway, at 1.18 s, the boot has fallen by only a
        // quarter of its 16, to 12, where the spline would already be at 8.
        const double t = 1.08 + 0.2 * u;
        EXPECT_NEAR(flick.raw(t).bootLift, 16 - 16 * u * u, 1e-9) << u;
    }
    // Without the activating flag the same fall follows the spline (zero slopes at both ends: smoothstep).
    EXPECT_NEAR(sameKeys.raw(1.18).bootLift, 8, 1e-9);
    // The lift up to 16 before it is the spline in both.
    EXPECT_DOUBLE_EQ(flick.raw(0.95).bootLift, sameKeys.raw(0.95).bootLift);
}

class FlickTest : public ::testing::Test {
protected:
    RigPlan flick = RigPlan::shift(true, withCigarette());
};

TEST_F(FlickTest, LeavesTheHandAtTheReleasePoint) {
    // raw() still holds the cigarette in the hand's own coordinates, so the expected start of the
    // flight is found by passing that point through the body's transform.
    const RigState release = flick.raw(0.4);
    // The body's idle motion at the release is taken at clock − t + 0.4.
    const Point hand = RigBodyMotion(release, 10, true).transform.apply({release.cigaretteX, release.cigaretteY});
    // Plan time 0.4 with clock 10 puts the release at clock 10 − 0.4 + 0.4 = 10, the clock used
    // for the expected hand.
    const RigState atRelease = flick.sample(0.4, 10.0);
    EXPECT_NEAR(atRelease.cigaretteX, hand.x, 1e-9);
    EXPECT_NEAR(atRelease.cigaretteY, hand.y, 1e-9);
    EXPECT_NEAR(atRelease.cigaretteAngle, release.cigaretteAngle + RigBodyMotion(release, 10, true).angle, 1e-9);
    EXPECT_EQ(atRelease.cigaretteFree, 1);
    // The release point does not drift while the clock runs on with the plan.
    const RigState later = flick.sample(0.7, 10.3);
    // Time since the release. Clock and plan time have both advanced by 0.3, so 10.3 − 0.7 + 0.4
    // is still 10 and the starting point has not moved.
    const double b = 0.3;
    // The flight lasts 0.54 s, from 0.4 to 0.94, and x crosses to 115 at constant speed.
    EXPECT_NEAR(later.cigaretteX, hand.x + b * (115 - hand.x) / 0.54, 1e-9);
    // The fall adds 220 · b². Taking 220 · 0.54² out of the steady part makes the sum reach
    // exactly 152.7 when b = 0.54, whatever height the hand had.
    EXPECT_NEAR(later.cigaretteY, hand.y + b * (152.7 - hand.y - 220 * 0.54 * 0.54) / 0.54 + 220 * b * b, 1e-9);
    // Without a clock the plan time drives the body.
    const Point ownClockHand =
        RigBodyMotion(release, 0.4, true).transform.apply({release.cigaretteX, release.cigaretteY});
    EXPECT_NEAR(flick.sample(0.4).cigaretteX, ownClockHand.x, 1e-9);
    // Before the release nothing is overridden.
    EXPECT_EQ(flick.sample(0.39, 10.0), flick.raw(0.39));
}

TEST_F(FlickTest, LandsBouncesAndRests) {
    struct Case {
        double t;
        double y;
    };
    // The bounce lasts from 0.94 to 1.04 s and peaks halfway, 0.8 above the ground; a smaller y is
    // higher, hence 151.9. From 1.04 s on the cigarette lies still.
    const Case cases[] = {{0.94, 152.7}, {0.99, 151.9}, {1.04, 152.7}, {1.2, 152.7}, {2.0, 152.7}};
    for (const Case& c : cases) {
        const RigState s = flick.sample(c.t, 50.0);
        EXPECT_NEAR(s.cigaretteX, 115, 1e-9) << c.t;
        EXPECT_NEAR(s.cigaretteY, c.y, 1e-9) << c.t;
        EXPECT_NEAR(s.cigaretteAngle, 180, 1e-9) << c.t;
    }
    // The flight arrives where the bounce starts: no jump at 0.94.
    const RigState justBefore = flick.sample(0.94 - 1e-7, 50.0);
    EXPECT_NEAR(justBefore.cigaretteX, 115, 1e-4);
    EXPECT_NEAR(justBefore.cigaretteY, 152.7, 1e-4);
    EXPECT_NEAR(justBefore.cigaretteAngle, 180, 1e-4);
}

TEST_F(FlickTest, StubVanishesAndAshFades) {
    struct Case {
        double t;
        double alpha;
        double ash;
        double impactAge;
    };
    // The boot lands at 1.28 s, and impactAge counts from there: at 0.5 s it is 0.5 − 1.28 =
    // −0.78. At the same moment the stub disappears and the ash becomes 1. The ash holds until 2.7
    // s and fades to nothing by 3.1 s, so it is half gone at 2.9 s. Before the impact it keeps the
    // blended value.
    const Case cases[] = {
        {0.5, 1, flick.raw(0.5).ash, -0.78},
        {1.27, 1, flick.raw(1.27).ash, -0.01},
        {1.28, 0, 1, 0},
        {2.7, 0, 1, 1.42},
        {2.9, 0, 0.5, 1.62},
        {3.1, 0, 0, 1.82},
        {3.95, 0, 0, 2.67},
    };
    for (const Case& c : cases) {
        const RigState s = flick.sample(c.t, 7.0);
        EXPECT_EQ(s.cigaretteAlpha, c.alpha) << c.t;
        EXPECT_NEAR(s.ash, c.ash, 1e-9) << c.t;
        EXPECT_NEAR(s.impactAge, c.impactAge, 1e-9) << c.t;
        EXPECT_EQ(s.cigaretteFree, 1) << c.t;
    }
    // After the last key the override stops: the dance's first pose.
    EXPECT_EQ(flick.sample(3.96, 7.0), DanceCycle::sample(0));
}

TEST(RigPlanShiftTest, ChoosesThePlanByDirectionAndCigarette) {
    // The limit lies at an alpha of 0.2 and includes it: 0.19 is treated as empty hands, while 0.2
    // is still enough for the long flick.
    RigState faint = withCigarette();
    faint.cigaretteAlpha = 0.19;
    RigState barely = RigState{};
    barely.cigaretteAlpha = 0.2;
    struct Case {
        const char* name;
        bool running;
        RigState from;
        double length;
        bool activating;
        RigState last;
    };
    const Case cases[] = {
        {"smoking to work", true, withCigarette(), 3.95, true, DanceCycle::sample(0)},
        {"held at 0.2 to work", true, barely, 3.95, true, DanceCycle::sample(0)},
        {"faint cigarette to work", true, faint, 1.35, false, DanceCycle::sample(0)},
        {"empty hands to work", true, RigState{}, 1.35, false, DanceCycle::sample(0)},
        {"dance to break", false, DanceCycle::sample(1), 2.9, false, RigState::smokingPose()},
        {"smoking to break", false, withCigarette(), 2.9, false, RigState::smokingPose()},
    };
    // The first key must be the caller's own state, so that a change made in the middle of a
    // movement starts without a jump. The last key is the resting pose from which the next
    // activity starts.
    for (const Case& c : cases) {
        const RigPlan plan = RigPlan::shift(c.running, c.from);
        EXPECT_DOUBLE_EQ(plan.duration(), c.length) << c.name;
        EXPECT_EQ(plan.activating(), c.activating) << c.name;
        EXPECT_EQ(plan.keys().front().time, 0) << c.name;
        EXPECT_EQ(plan.keys().front().state, c.from) << c.name;
        EXPECT_EQ(plan.keys().back().state, c.last) << c.name;
        for (std::size_t i = 1; i < plan.keys().size(); ++i) {
            // Times must strictly increase, since two keys at the same time would leave a segment
            // of no length and no slope to compute.
            EXPECT_LT(plan.keys()[i - 1].time, plan.keys()[i].time) << c.name;
        }
    }
}

TEST(RigPlanShiftTest, FlickKeepsTheCurrentValuesItNames) {
    RigState from = withCigarette();
    from.headTilt = 6;
    from.ash = 0.3;
    from.impactAge = 2;
    from.armsBehind = 0.5;
    const RigPlan plan = RigPlan::shift(true, from);
    // Keys 1 and 2 are the wind-up and the release, the two poses that borrow from the state the
    // plan started from.
    const RigState& windUp = plan.keys()[1].state;
    const RigState& release = plan.keys()[2].state;
    EXPECT_EQ(windUp.headTilt, 6);
    EXPECT_EQ(release.headTilt, -1); // the release turns the head itself
    // The ash, impact age and arm position stay as they were while the cigarette is in the hand,
    // so none of them changes before the throw.
    for (const RigState* s : {&windUp, &release}) {
        EXPECT_EQ(s->ash, 0.3);
        EXPECT_EQ(s->impactAge, 2);
        EXPECT_EQ(s->armsBehind, 0.5);
        EXPECT_EQ(s->cigaretteAlpha, 1);
        EXPECT_EQ(s->lit, 1);
    }
    EXPECT_EQ(plan.keys()[3].state.ash, 0); // from the follow-through on, the default state
}

TEST(RigPlanShiftTest, CelebrationThrowsArmsUpThenDances) {
    // The argument shifts both keys: the arms are up 0.35 s after it and the dance pose is reached
    // 0.85 s after it, here at 0.85 and 1.35 s.
    const auto keys = RigPlan::celebration(0.5);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(keys[0].time, 0.85);
    EXPECT_EQ(keys[0].state.rightY, 55);
    EXPECT_EQ(keys[0].state.headTilt, -1);
    EXPECT_EQ(keys[0].state.smile, 1);
    EXPECT_DOUBLE_EQ(keys[1].time, 1.35);
    EXPECT_EQ(keys[1].state, DanceCycle::sample(0));
}

} // namespace
} // namespace dorvo
