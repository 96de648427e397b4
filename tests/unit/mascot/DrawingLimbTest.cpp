// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingTestRig.h"
#include "mascot/DorvoDrawing.h"

#include <cmath>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::DrawingRecorder;

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(DrawingLimb, LegIsAStraightTwoSegmentLineOutlinedUnderFur) {
    DrawingRecorder recorder;
    DorvoDrawing::drawLimb(recorder, Point{77, 123}, Point{71, 131}, Point{74, 137}, {4.3, 3.8, 2.8}, true);
    ASSERT_EQ(recorder.records.size(), 2u);
    const auto& outline = recorder.records[0];
    const auto& fur = recorder.records[1];
    EXPECT_EQ(outline.style, (StrokeStyle{7.8, LineCap::Round, LineJoin::Round, 10}));
    EXPECT_TRUE(testing::isColor(outline.paint, Color::black()));
    EXPECT_EQ(fur.style.lineWidth, 5.3);
    EXPECT_TRUE(testing::isColor(fur.paint, DorvoDrawing::fur));

    Path expected;
    expected.moveTo(Point{77, 123});
    expected.quadTo(Point{74, 127}, Point{71, 131});
    expected.quadTo(Point{72.5, 134}, Point{74, 137});
    EXPECT_EQ(outline.path, expected);
    EXPECT_EQ(fur.path, expected);
}

// This elbow bends tighter than the arm is wide: the outline folds, and its edge is its stroke.
TEST(DrawingLimb, ArmTapersAlongTheCurveThroughItsJoint) {
    const Point root{64, 78};
    const Point joint{44, 91};
    const Point tip{63, 104};
    for (const bool texture : {true, false}) {
        DrawingRecorder recorder;
        DorvoDrawing::drawLimb(recorder, root, joint, tip, {4.8, 4.2, 2.8}, texture);
        ASSERT_EQ(recorder.records.size(), texture ? 3u : 2u);

        const auto& fill = recorder.records[0];
        const auto* gradient = std::get_if<LinearGradient>(&fill.paint);
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->start, root);
        EXPECT_EQ(gradient->end, joint);
        EXPECT_EQ(gradient->colors.size(), 3u);

        // 33 points a side, the two rounded ends and the close.
        const auto& elements = fill.path.elements();
        ASSERT_EQ(elements.size(), 33u + 1 + 32 + 1 + 1);
        EXPECT_NEAR(distance(elements[0].point, root), 4.8, 1e-9);
        EXPECT_NEAR(distance(elements[16].point, joint), 4.2, 1e-9);
        EXPECT_NEAR(distance(elements[32].point, tip), 2.8, 1e-9);
        EXPECT_EQ(elements[33].kind, Path::Kind::QuadTo);
        EXPECT_EQ(elements[33].control, tip);
        EXPECT_NEAR(distance(elements[33].point, tip), 2.8, 1e-9);
        EXPECT_EQ(elements[66].control, root);
        EXPECT_EQ(elements[66].point, elements[0].point);
        EXPECT_EQ(elements[67].kind, Path::Kind::Close);

        EXPECT_EQ(recorder.records[1].path, fill.path);
        EXPECT_EQ(recorder.records[1].style.lineWidth, 1.1);
        if (texture) {
            const auto& strokes = recorder.records[2];
            EXPECT_TRUE(testing::isColor(strokes.paint, Color::black().withOpacity(0.45)));
            EXPECT_EQ(strokes.path.elements().size(), 4u);
        }
    }
}

// An arm whose outline does not fold is edged without a stroke: the outline widened by half the edge filled black,
// under the narrowed outline filled with the fur's shading (tests/unit/render/ArmEdgeTest.cpp compares the pixels
// with the stroke's). Seen through, the black would show under the fur: then it is stroked as a folded arm is.
TEST(DrawingLimb, UnfoldedArmIsEdgedByFillingItsWidenedOutline) {
    const Point root{64, 78};
    const Point joint{58, 96};
    const Point tip{62, 112};
    const std::array<double, 3> radii{4.8, 4.2, 2.8};
    const Path outline = DorvoDrawing::armOutline(root, joint, tip, radii);
    for (const double opacity : {1.0, 0.5}) {
        DrawingRecorder recorder;
        recorder.setOpacity(opacity);
        DorvoDrawing::drawLimb(recorder, root, joint, tip, radii, false);
        ASSERT_EQ(recorder.records.size(), 2u);
        const auto& first = recorder.records[0];
        const auto& second = recorder.records[1];
        if (opacity < 1) {
            EXPECT_EQ(first.path, outline);
            EXPECT_EQ(second.op, DrawingRecorder::Op::Stroke);
            EXPECT_EQ(second.path, outline);
            continue;
        }
        EXPECT_EQ(first.op, DrawingRecorder::Op::Fill);
        EXPECT_TRUE(testing::isColor(first.paint, Color::black()));
        EXPECT_EQ(second.op, DrawingRecorder::Op::Fill);
        EXPECT_EQ(second.paint, Paint{DorvoDrawing::armShade(root, joint)});
        // The widened outline starts half the edge off the root's corner of the outline, on its side; the narrowed
        // one half the edge in from both the side and the root's end.
        const Point corner = outline.elements().front().point;
        EXPECT_NEAR(distance(first.path.elements().front().point, corner), 0.55, 1e-9);
        EXPECT_NEAR(distance(second.path.elements().front().point, corner), 0.55 * std::sqrt(2.0), 0.02);
        EXPECT_NEAR(distance(first.path.elements().front().point, root), std::hypot(4.8, 0.55), 1e-9);
    }
}

TEST(DrawingLimb, ArmWithTipOnItsRootStaysFinite) {
    DrawingRecorder recorder;
    DorvoDrawing::drawLimb(recorder, Point{64, 78}, Point{64, 78}, Point{64, 78}, {4.8, 4.2, 2.8}, true);
    for (const auto& element : recorder.records[0].path.elements()) {
        EXPECT_TRUE(std::isfinite(element.point.x) && std::isfinite(element.point.y));
    }
}

} // namespace
} // namespace dorvo
