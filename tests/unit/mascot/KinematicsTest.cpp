// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/CigarettePose.h"
#include "mascot/FootPose.h"
#include "mascot/LegChain.h"
#include "mascot/RigBodyMotion.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace dorvo {
namespace {

// Checks how a pose becomes positions on screen, from the body outward. The body motion turns
// lean, weight, dip, breath and sway into a transform about the base (85, 124), and the head adds
// a turn about the neck (86, 68) inside it. The boots and knees are computed without that body
// motion, while the cigarette takes its place from the hand, the mouth or its own free
// coordinates. Most cases pass false for the moving flag, which removes the clock-driven part and
// leaves numbers that can be worked out by hand.
void expectPoint(Point actual, Point expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

TEST(RigBodyMotionTest, StillDefaultBodyIsTheIdentity) {
    // The odd clock value shows that time has no effect while the moving flag is false.
    const RigBodyMotion body(RigState{}, 123.4, false);
    EXPECT_EQ(body.angle, 0);
    EXPECT_EQ(body.headAngle, 0);
    for (Point p : {Point{85, 124}, Point{0, 0}, Point{156, 156}, Point{96.3, 50.6}}) {
        expectPoint(body.transform.apply(p), p);
        expectPoint(body.headTransform().apply(p), p);
    }
}

TEST(RigBodyMotionTest, LeanWeightAndDipMoveTheBodyAboutItsBase) {
    RigState s;
    s.lean = 90;
    s.weight = 3;
    s.dip = -2; // a negative dip lifts without squashing
    const RigBodyMotion body(s, 0, false);
    EXPECT_EQ(body.angle, 90);
    // The head turns back by 0.4 of the body's angle: −0.4 · 90 = −36, with no head tilt to add.
    EXPECT_EQ(body.headAngle, -36);
    expectPoint(body.transform.apply({85, 124}), {88, 122});
    // 10 points right of the base turn to 10 points below it (clockwise on screen).
    expectPoint(body.transform.apply({95, 124}), {88, 132});

    RigState squat;
    squat.dip = 10;
    squat.inhale = 1;
    const RigBodyMotion squash(squat, 0, false);
    // The dip of 10 widens by 0.03 and flattens by 0.07, while a full inhale adds 0.006 and 0.014.
    // The scales are therefore 1.036 and 0.944.
    const double sx = 1 + 0.03 + 0.006;
    const double sy = 1 - 0.07 + 0.014;
    // The point lies 10 right of the base and 10 above it. The base sinks by 10 and the inhale
    // raises it by 0.7, so the point lands at (95.36, 123.86).
    expectPoint(squash.transform.apply({95, 114}), {85 + 10 * sx, 124 + 10 - 0.7 - 10 * sy});
}

TEST(RigBodyMotionTest, MovingBodyBreathesSwaysAndTurnsTheHeadBack) {
    RigState s;
    s.headTilt = 2;
    // A quarter of the 3.8 s breathing period. The slower sway has its own period of 5.6 s, so at
    // this clock it is not at its peak.
    const double clock = 3.8 / 4; // breath at its peak
    const RigBodyMotion body(s, clock, true);
    const double sway = 0.6 * std::sin(2 * std::numbers::pi * clock / 5.6);
    EXPECT_NEAR(body.angle, sway, 1e-12);
    // The tilt of 2 is reduced by 0.4 of the sway, and the breath adds 0.3.
    EXPECT_NEAR(body.headAngle, 2 - 0.4 * sway + 0.3, 1e-12);
    expectPoint(body.transform.apply({85, 124}), {85, 124 - 0.65});
    // The head turns about the neck, which itself follows the body.
    const Point neck{86, 68};
    expectPoint(body.headTransform().apply(neck), body.transform.apply(neck));
    const Point crown{86, 40};
    // The head's turn must come before the body's transform, because the neck pivot is given in
    // the upright body's coordinates. In the other order the head would turn about a point the
    // leaning neck has already left.
    const auto turn = AffineTransform::rotation(radians(body.headAngle), neck);
    expectPoint(body.headTransform().apply(crown), body.transform.apply(turn.apply(crown)));
}

TEST(FootPoseTest, LeftBootStaysPlanted) {
    RigState busy;
    busy.bootLift = 12;
    busy.bootAngle = -20;
    busy.footX = 5;
    busy.grind = 1;
    // The busy pose sets every boot value the right boot reacts to, and the clock is one at which
    // grinding shows, so the left boot has to ignore all of them.
    for (const RigState& s : {RigState{}, busy}) {
        const FootPose left(false, s, std::numbers::pi / 36, true);
        EXPECT_EQ(left.rect, Rect::make(49, 134, 34, 20));
        expectPoint(left.ankle, {74, 137});
        EXPECT_TRUE(left.transform.isIdentity());
    }
}

TEST(FootPoseTest, RightBootLiftsTurnsSlidesAndGrinds) {
    struct Case {
        const char* name;
        double lift;
        double angle;
        double footX;
        double grind;
        bool moving;
        Rect rect;
        Point ankle;
    };
    // sin(18·clock) = 1 at clock π/36: the shear moves the pivot (17 above the sole, 8 left of it) sideways by
    // 0.035·(−8)·g + 0.1·(−17)·g.
    const Case cases[] = {
        {"resting", 0, 0, 0, 0, true, Rect::make(91, 134, 34, 20), {100, 137}},
        {"lifted and slid", 10, 0, 3, 0, true, Rect::make(94, 124, 34, 20), {103, 127}},
        {"lift below zero counts as zero", -5, 0, 0, 0, true, Rect::make(91, 134, 34, 20), {100, 137}},
        {"turned about its pivot", 16, -12, 0, 0, true, Rect::make(91, 118, 34, 20), {100, 121}},
        {"grinding", 0, 0, 0, 1, true, Rect::make(91, 134, 34, 20), {100 - 0.28 - 1.7, 137}},
        {"grinding while still", 0, 0, 0, 1, false, Rect::make(91, 134, 34, 20), {100, 137}},
    };
    for (const Case& c : cases) {
        RigState s;
        s.bootLift = c.lift;
        s.bootAngle = c.angle;
        s.footX = c.footX;
        s.grind = c.grind;
        // The rectangle includes lift and slide but neither turn nor shear, which are left to the
        // transform. That is why the turned and grinding cases still expect upright rectangles.
        const FootPose right(true, s, std::numbers::pi / 36, c.moving);
        EXPECT_EQ(right.rect, c.rect) << c.name;
        expectPoint(right.ankle, c.ankle);
    }
    // A turned boot rotates its toe about the pivot.
    RigState turned;
    // The toe point is 10 right of the pivot (100, 137), so a quarter turn puts it 10 below.
    turned.bootAngle = 90;
    const FootPose right(true, turned, 0, false);
    expectPoint(right.transform.apply({110, 137}), {100, 147});
}

TEST(LegChainTest, KneeBendsOutwardAndRisesWithTheLift) {
    struct Case {
        bool right;
        double lift;
        Point knee;
    };
    const Point hip{98, 123};
    const Point ankle{100, 137};
    // The knee starts from the middle of hip and ankle, (99, 130), lowered by 0.4 and pushed 4
    // outward, to the right for the right leg. A lift of 10 adds 3.4 outward and 1.8 upward; a
    // negative lift counts as zero.
    const Case cases[] = {
        {true, 0, {99 + 4, 130.4}},
        {false, 0, {99 - 4, 130.4}},
        {true, 10, {99 + 7.4, 130.4 - 1.8}},
        {true, -3, {99 + 4, 130.4}},
    };
    for (const Case& c : cases) {
        const LegChain leg(hip, ankle, c.right, c.lift);
        expectPoint(leg.knee, c.knee);
        EXPECT_EQ(leg.hip, hip);
        EXPECT_EQ(leg.ankle, ankle);
    }
}

TEST(CigarettePoseTest, InHandFollowsTheBody) {
    RigState s = RigState::smokingPose();
    s.lean = 0;
    s.weight = 4;
    const RigBodyMotion body(s, 0, false);
    const CigarettePose cig(s, body);
    // The weight of 4 has already moved both the cigarette and the hand sideways, so the expected
    // points are in screen coordinates, not those stored in the pose.
    expectPoint(cig.point, {138, 88});
    EXPECT_NEAR(cig.angle, -15, 1e-12);
    expectPoint(cig.grip, {133, 92}); // the hand itself
}

TEST(CigarettePoseTest, AtTheMouthFollowsTheHeadAndTheHandPinchesIt) {
    RigState s = RigState::smokingPose();
    s.lean = 0;
    s.weight = 0;
    s.headTilt = 10;
    s.mouthContact = 1;
    s.cigaretteAngle = 20;
    const RigBodyMotion body(s, 0, false);
    const CigarettePose cig(s, body);
    // With no lean or weight the body adds nothing, so the mouth point only follows the head's 10
    // degree turn about the neck.
    const Point mouth = AffineTransform::rotation(radians(10), {86, 68}).apply({96.3, 50.6});
    expectPoint(cig.point, mouth);
    // The cigarette's own 20 degrees plus the head's 10.
    EXPECT_NEAR(cig.angle, 30, 1e-12);
    const double a = radians(30);
    // The hand holds a spot 8 along the cigarette and 4 to its side. That offset turns with the
    // cigarette, so it is rotated by the full 30 degrees before it is added to the mouth.
    expectPoint(cig.grip, {mouth.x + 8 * std::cos(a) - 4 * std::sin(a), mouth.y + 8 * std::sin(a) + 4 * std::cos(a)});
}

TEST(CigarettePoseTest, FreeCigaretteIgnoresBodyAndHead) {
    RigState s;
    s.lean = 20;
    s.weight = 6;
    s.headTilt = 8;
    s.mouthContact = 0.5;
    s.cigaretteFree = 1;
    s.cigaretteX = 115;
    s.cigaretteY = 152.7;
    s.cigaretteAngle = 180;
    // Lean, tilt, half mouth contact and a running clock would all shift an attached cigarette.
    // Once it is free, its stored position and angle are used as they are.
    const RigBodyMotion body(s, 42, true);
    const CigarettePose cig(s, body);
    expectPoint(cig.point, {115, 152.7});
    EXPECT_EQ(cig.angle, 180);
}

} // namespace
} // namespace dorvo
