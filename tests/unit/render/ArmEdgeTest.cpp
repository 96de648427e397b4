// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoDrawing.h"
#include "mascot/qt/QPainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

struct Arm {
    const char* name;
    Point root;
    Point joint;
    Point tip;
};

// Draws on a transparent square of 160 design points at `scale` pixels per point.
QImage paint(double scale, const std::function<void(Canvas&)>& steps) {
    const int side = static_cast<int>(160 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    {
        QPainterCanvas canvas(painter);
        canvas.scale(scale, scale);
        steps(canvas);
    }
    painter.end();
    return image;
}

// An arm's black edge is drawn without stroking its outline where that outline does not fold: as the outline widened
// by half the edge's width, filled black, under the outline narrowed by as much. It must paint what the stroke with
// round joins paints: a corner moved the wrong way, or a bend not rounded as a round join rounds it, shows as a band
// of wrong pixels along the edge. Arms straight, bent gently, bent to a right angle and folded at the elbow, each
// beside the stroked outline at the panel's density and finer.
TEST(ArmEdge, PaintsWhatTheStrokedOutlinePaints) {
    const std::array<double, 3> radii{4.8, 4.2, 2.8};
    const Arm arms[] = {
        {"straight", {104, 77}, {118, 80}, {132, 83}},     {"hanging", {64, 78}, {58, 96}, {62, 112}},
        {"gently bent", {104, 77}, {120, 90}, {118, 110}}, {"right angle", {64, 78}, {48, 86}, {54, 104}},
        {"raised", {104, 77}, {124, 66}, {116, 44}},       {"folded", {64, 78}, {44, 91}, {63, 104}},
    };
    for (const Arm& arm : arms) {
        for (const double scale : {1.0, 2.0, 4.0}) {
            const QImage drawn = paint(scale, [&](Canvas& canvas) {
                DorvoDrawing::drawLimb(canvas, arm.root, arm.joint, arm.tip, radii, false);
            });
            const QImage stroked = paint(scale, [&](Canvas& canvas) {
                const Path outline = DorvoDrawing::armOutline(arm.root, arm.joint, arm.tip, radii);
                canvas.fill(outline, DorvoDrawing::armShade(arm.root, arm.joint));
                canvas.stroke(outline, Color::black(), StrokeStyle{1.1, LineCap::Round, LineJoin::Round});
            });
            int painted = 0;
            int different = 0;
            int largest = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y);
                    const QRgb b = stroked.pixel(x, y);
                    painted += qAlpha(b) > 0 ? 1 : 0;
                    const int delta = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    different += delta > 24 ? 1 : 0;
                    largest = std::max(largest, delta);
                }
            }
            ASSERT_GT(painted, 0) << arm.name;
            // A stroke paints a little darker where its round joins overlap its sides within a pixel (Qt adds up
            // the coverage of the overlapping pieces there): a few pixels at the ends and in the bend. A side moved
            // the wrong way differs all along the edge.
            EXPECT_LE(different, 12) << arm.name << " at " << scale << "x: " << different << " of " << painted
                                     << " pixels differ, by up to " << largest;
        }
    }
}

} // namespace
} // namespace dorvo
