// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DanceCycle.h"
#include "mascot/SmokeCycle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace dorvo {
namespace {

// Checks the two repeating motions at moments where their values can be worked out by hand. The
// dance is a direct function of time whose swing grows from zero, so it can start from a still
// pose without a jump. The smoking loop is a shared plan of timed poses whose last pose equals its
// first, so playing it again from the start shows no seam.
TEST(DanceCycleTest, StartsStillAndTreatsBadTimesAsZero) {
    // Negative time and NaN must give the same still pose as zero, so a bad clock cannot put NaN
    // into the pose.
    for (double t : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        const RigState s = DanceCycle::sample(t);
        EXPECT_EQ(s.leftX, 63) << t;
        EXPECT_EQ(s.leftY, 33) << t;
        EXPECT_EQ(s.rightX, 109) << t;
        EXPECT_EQ(s.rightY, 33) << t;
        EXPECT_EQ(s.leftElbowX, 30) << t;
        EXPECT_EQ(s.leftElbowY, 53) << t;
        EXPECT_EQ(s.rightElbowX, 144) << t;
        EXPECT_EQ(s.rightElbowY, 52) << t;
        EXPECT_EQ(s.lean, 0) << t;
        EXPECT_EQ(s.dip, 0) << t;
        EXPECT_EQ(s.weight, 0) << t;
        EXPECT_EQ(s.headTilt, 0) << t;
        EXPECT_EQ(s.armsBehind, 1) << t;
        EXPECT_EQ(s.smile, 1) << t;
        EXPECT_EQ(s.cigaretteAlpha, 0) << t;
        EXPECT_EQ(s.bootLift, 0) << t;
        EXPECT_EQ(s.exhaleAge, -10) << t;
        EXPECT_EQ(s.impactAge, -10) << t;
        EXPECT_EQ(s.rightWristAngle, -8) << t;
    }
}

TEST(DanceCycleTest, QuarterStepSwingsByTheRampedAmplitude) {
    struct Case {
        double t;
        double ramp;
    };
    // At a quarter step sin φ = 1 and sin 2φ = 0. The ramp is still rising at 0.45 s and full from 0.8 s.
    const Case cases[] = {{0.45, smooth(0.5625)}, {0.45 + 1.8, 1.0}};
    for (const Case& c : cases) {
        const RigState s = DanceCycle::sample(c.t);
        EXPECT_NEAR(s.lean, -7.5 * c.ramp, 1e-9) << c.t;
        EXPECT_NEAR(s.dip, 3.6 * c.ramp, 1e-9) << c.t;
        EXPECT_NEAR(s.weight, 14 * c.ramp, 1e-9) << c.t;
        EXPECT_NEAR(s.headTilt, 4.5 * c.ramp, 1e-9) << c.t;
        EXPECT_NEAR(s.leftElbowX, 30 - 2 * c.ramp, 1e-9) << c.t;
        EXPECT_NEAR(s.leftElbowY, 53, 1e-9) << c.t;
        // Hands turn about the neck (86, 68) by 7.5·ramp degrees, clockwise on screen.
        const double theta = 7.5 * c.ramp * std::numbers::pi / 180;
        // The still left hand (63, 33) is 23 left of the neck and 35 above it, which gives the
        // offsets −23 and −35.
        EXPECT_NEAR(s.leftX, 86 + (-23) * std::cos(theta) - (-35) * std::sin(theta), 1e-9) << c.t;
        EXPECT_NEAR(s.leftY, 68 + (-23) * std::sin(theta) + (-35) * std::cos(theta), 1e-9) << c.t;
        // For the right hand only the distance to the neck is checked: a turn about the neck must
        // not stretch the arm.
        EXPECT_NEAR(std::hypot(s.rightX - 86, s.rightY - 68), std::hypot(23, 35), 1e-9) << c.t;
    }
    // The ramp is smooth(0.5625) ≈ 0.593, and −7.5 · 0.593 ≈ −4.45.
    EXPECT_NEAR(DanceCycle::sample(0.45).lean, -4.45, 0.005);
}

TEST(SmokeCycleTest, LoopClosesAndTellsItsStory) {
    const RigPlan& plan = SmokeCycle::plan();
    EXPECT_EQ(&plan, &SmokeCycle::plan()); // built once and shared
    EXPECT_FALSE(plan.activating());
    ASSERT_EQ(plan.keys().size(), 11u);
    EXPECT_DOUBLE_EQ(plan.duration(), 6.4);
    // Exact equality matters here, since any difference would show as a jump each time the loop
    // restarts.
    EXPECT_EQ(plan.raw(6.4), plan.raw(0));
    EXPECT_EQ(plan.raw(0), RigState::smokingPose());

    // At 2.0 s the cigarette is at the mouth, whose x is 96.3, in the middle of a full draw.
    const RigState drawing = plan.raw(2.0);
    EXPECT_NEAR(drawing.mouthContact, 1, 1e-12);
    EXPECT_NEAR(drawing.inhale, 1, 1e-12);
    EXPECT_NEAR(drawing.cigaretteX, 96.3, 1e-12);
    const RigState exhaling = plan.raw(3.5);
    EXPECT_NEAR(exhaling.exhale, 1, 1e-12);
    EXPECT_NEAR(exhaling.headTilt, -1.8, 1e-12);
    EXPECT_EQ(exhaling.exhaleAge, -10); // the puff's age comes from whoever plays the loop
}

} // namespace
} // namespace dorvo
