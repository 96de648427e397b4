// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/Geometry.h"

#include "mascot/RigState.h"

#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace dorvo {
namespace {

// Checks the numeric base of the mascot rig: affine transforms, the conversion of a pose to and
// from a flat list of numbers, and the small blending helpers. Transforms are judged by where they
// send points, with y growing downward, so a positive angle turns clockwise on screen. Combining
// order, inverses and the field order of the pose list are pinned down because a swapped order
// would still build but move the figure wrongly.
void expectPoint(Point actual, Point expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(AffineTransformTest, RotationFollowsThePlatformConvention) {
    const auto quarter = AffineTransform::rotation(std::numbers::pi / 2);
    EXPECT_NEAR(quarter.a, 0, 1e-12);
    EXPECT_NEAR(quarter.b, 1, 1e-12);
    EXPECT_NEAR(quarter.c, -1, 1e-12);
    EXPECT_NEAR(quarter.d, 0, 1e-12);
    expectPoint(quarter.apply({1, 0}), {0, 1});
    // About a pivot: the pivot stays, a point 10 to its right ends 10 below it.
    const auto aboutPivot = AffineTransform::rotation(std::numbers::pi / 2, {86, 68});
    expectPoint(aboutPivot.apply({86, 68}), {86, 68});
    expectPoint(aboutPivot.apply({96, 68}), {86, 78});
}

TEST(AffineTransformTest, ConcatenationAppliesInOrderAndBuildersPrepend) {
    const auto scale = AffineTransform::scaling(2, 3);
    const auto move = AffineTransform::translation(10, 20);
    // Scale first, then move.
    expectPoint(scale.concatenated(move).apply({1, 1}), {12, 23});
    // Move first, then scale.
    expectPoint(move.concatenated(scale).apply({1, 1}), {22, 63});
    // `translated` acts before the transform it is called on, as a graphics context's translate does.
    expectPoint(scale.translated(10, 20).apply({1, 1}), {22, 63});
    expectPoint(move.scaled(2, 3).apply({1, 1}), {12, 23});
    // The rotation acts first: (1, 0) turns to (0, 1), and the move then gives (10, 21).
    expectPoint(move.rotated(std::numbers::pi / 2).apply({1, 0}), {10, 21});
}

TEST(AffineTransformTest, InverseUndoesAndSingularStaysUnchanged) {
    // Unequal scaling combined with a rotation and two moves fills all six coefficients, so an
    // inverse that mishandles one of them fails here.
    const auto t = AffineTransform::translation(-85, -124)
                       .concatenated(AffineTransform::scaling(1.01, 0.98))
                       .concatenated(AffineTransform::rotation(0.3))
                       .concatenated(AffineTransform::translation(90, 121));
    const Point p{37.5, -12.25};
    expectPoint(t.inverted().apply(t.apply(p)), p);
    expectPoint(t.concatenated(t.inverted()).apply(p), p);

    // A zero x scale makes the determinant 0, so there is no inverse and the call returns the
    // transform as it was.
    const auto singular = AffineTransform::scaling(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(RigStateTest, ValuesRoundTripInFieldOrder) {
    const RigState fresh;
    const auto values = fresh.values();
    EXPECT_EQ(values.front(), 115);
    EXPECT_EQ(values[25], 1);    // smile
    EXPECT_EQ(values[30], -10);  // exhaleAge
    EXPECT_EQ(values.back(), 0); // armsBehind

    // Each number equals its own index, so a field read back shows its position in the list. The
    // 40 numbers exceed the 35 fields, and the surplus is ignored.
    std::vector<double> numbered(40);
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        numbered[i] = static_cast<double>(i);
    }
    const auto built = RigState::from(numbered);
    EXPECT_EQ(built.rightX, 0);
    EXPECT_EQ(built.bootLift, 8);
    EXPECT_EQ(built.lean, 21);
    EXPECT_EQ(built.armsBehind, 34);
    EXPECT_EQ(RigState::from(fresh.values()), fresh);

    // One number short of the 35 needed is rejected.
    EXPECT_THROW(RigState::from(std::span<const double>(numbered).first(34)), std::invalid_argument);
}

TEST(RigMathTest, HelpersLimitAndBlend) {
    EXPECT_EQ(clamp01(std::nan("")), 0);
    EXPECT_EQ(clamp01(-0.5), 0);
    EXPECT_EQ(clamp01(1.5), 1);
    EXPECT_EQ(clamp01(0.25), 0.25);
    EXPECT_EQ(smooth(-1), 0);
    EXPECT_EQ(smooth(0.5), 0.5);
    EXPECT_EQ(smooth(2), 1);
    // 3 · 0.25² − 2 · 0.25³ = 0.1875 − 0.03125 = 0.15625.
    EXPECT_NEAR(smooth(0.25), 0.15625, 1e-12);
    expectPoint(mixPoint({0, 10}, {10, 20}, 1.5), {15, 25}); // t is not limited
}

} // namespace
} // namespace dorvo
