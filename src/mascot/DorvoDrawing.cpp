// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoDrawing.h"

#include "mascot/CigarettePose.h"
#include "mascot/DorvoProps.h"
#include "mascot/FootPose.h"
#include "mascot/LegChain.h"
#include "mascot/RigBodyMotion.h"
#include "mascot/RigMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace dorvo::DorvoDrawing {

namespace {

constexpr Rect kBodyRect = Rect::make(31, 8, 99, 121);
constexpr Rect kHandRect = Rect::make(-6, -6.5, 12, 13);
// Everything above the ground line; a grounded boot is cut here.
constexpr Rect kAboveGround = Rect::make(-20, -20, 200, 174.2);
constexpr Point kLeftShoulder{64, 78};
constexpr Point kRightShoulder{104, 77};
constexpr std::array<double, 3> kLegRadii{4.3, 3.8, 2.8};
constexpr std::array<double, 3> kArmRadii{4.8, 4.2, 2.8};
// The width of the black edge round an arm.
constexpr double kArmEdge = 1.1;
// The head and everything drawn over it are cut at this rectangle in head space.
constexpr Rect kHeadClip = Rect::make(15, -5, 140, 76);
constexpr Rect kLowerBodyClip = Rect::make(20, 64, 125, 80);
constexpr Rect kHipPatch = Rect::make(92, 118, 12, 6);
constexpr Rect kEyes = Rect::make(68, 24, 38, 22);
constexpr Rect kMouth = Rect::make(67, 42, 38, 22);
constexpr double kBlinkPeriod = 4.9;
constexpr double kBlinkPeak = 4.6;
constexpr double kBlinkHalfLength = 0.085;

// The parts whose look is fixed, drawn from the rig's pictures: a canvas may keep them as pictures between frames.
enum PartId { LowerBody = 1, HipPatch, Head, Smile, Eyes, Mouth, LeftBoot, RightBoot, Hand };

// The overlap of two rectangles (empty ones give an empty rectangle at the first's corner).
Rect intersection(Rect a, Rect b) {
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    return Rect::make(x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0));
}

// `image` drawn into `rect`, cut at `clips`, as a fixed part. The clips are single ellipses or rectangles, each
// bounded by its rectangle.
void drawPicture(Canvas& canvas, CanvasPart part, const RgbaImage& image, Rect rect,
                 std::initializer_list<Path> clips = {}) {
    Rect bounds = rect;
    for (const Path& clip : clips) {
        bounds = intersection(bounds, clip.elements().front().rect);
    }
    canvas.drawPart(part, bounds, [&](Canvas& painted) {
        for (const Path& clip : clips) {
            painted.clip(clip);
        }
        painted.drawImage(image, rect);
    });
}

double degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// The control point of the quadratic limb curve from root to tip that passes through the joint halfway.
Point limbControl(Point root, Point joint, Point tip) {
    return Point{2 * joint.x - (root.x + tip.x) / 2, 2 * joint.y - (root.y + tip.y) / 2};
}

// An arm's centre line sampled at 33 points along the quadratic curve from root to tip, with its unit normals and the
// arm's half width at each, tapering through the three radii (the joint's at s = 0.5).
class ArmSpine {
public:
    static constexpr int kSegments = 32;

    ArmSpine(Point root, Point control, Point tip, const std::array<double, 3>& radii) {
        for (int i = 0; i <= kSegments; ++i) {
            const double s = static_cast<double>(i) / kSegments;
            const double u = 1 - s;
            centre_[i] = Point{u * u * root.x + 2 * s * u * control.x + s * s * tip.x,
                               u * u * root.y + 2 * s * u * control.y + s * s * tip.y};
            const Point d{2 * u * (control.x - root.x) + 2 * s * (tip.x - control.x),
                          2 * u * (control.y - root.y) + 2 * s * (tip.y - control.y)};
            const double length = std::max(std::hypot(d.x, d.y), 0.001);
            tangent_[i] = Point{d.x / length, d.y / length};
            width_[i] = s < 0.5 ? radii[0] + (radii[1] - radii[0]) * smooth(2 * s)
                                : radii[1] + (radii[2] - radii[1]) * smooth(2 * s - 1);
        }
    }

    // The arm's outline: its sides at the half widths along the normals, its ends straight across the curve at root
    // and tip (as degenerate quadratic curves through the curve's ends).
    Path outline() const {
        Path path;
        path.reserve(2 * (kSegments + 1) + 1);
        path.moveTo(side(0, 1));
        for (int i = 1; i <= kSegments; ++i) {
            path.lineTo(side(i, 1));
        }
        path.quadTo(centre_[kSegments], side(kSegments, -1));
        for (int i = kSegments - 1; i >= 0; --i) {
            path.lineTo(side(i, -1));
        }
        path.quadTo(centre_[0], side(0, 1));
        path.close();
        return path;
    }

    // The outline moved out by `offset` all round (in, where negative), as a stroke with round joins widens it on
    // the outside and narrows it on the inside: where the sides' moved lines part at a corner, a circular arc
    // around the corner joins them; where they cross, they meet at the crossing.
    Path outline(double offset) const {
        std::array<Point, 2 * (kSegments + 1)> corners{};
        for (int i = 0; i <= kSegments; ++i) {
            corners[i] = side(i, 1);
            corners[2 * kSegments + 1 - i] = side(i, -1);
        }
        // The outward normal of the edge from `a` to `b` (the outline runs with the arm on its right on screen when
        // its signed area is positive).
        double area = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const double orientation = area >= 0 ? 1 : -1;
        const auto outward = [&](Point a, Point b) {
            const double length = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-12);
            return Point{orientation * (b.y - a.y) / length, -orientation * (b.x - a.x) / length};
        };

        Path path;
        path.reserve(3 * corners.size());
        const std::size_t count = corners.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Point& previous = corners[(i + count - 1) % count];
            const Point& corner = corners[i];
            const Point& next = corners[(i + 1) % count];
            const Point m0 = outward(previous, corner);
            const Point m1 = outward(corner, next);
            const Point in = along(corner, m0, offset);
            const double turn = m0.x * m1.y - m0.y * m1.x;
            const double cosine = m0.x * m1.x + m0.y * m1.y;
            // The moved lines part where the outline turns away from the side it moves to (a corner of the arm
            // moved out, or a dent moved in).
            if (turn * orientation * offset > 0) {
                addLine(path, in, i == 0);
                addArc(path, corner, offset, m0, m1);
            } else if (cosine > -0.9) {
                // They cross along the corner's bisector.
                const double scale = offset / (1 + cosine);
                addLine(path, Point{corner.x + (m0.x + m1.x) * scale, corner.y + (m0.y + m1.y) * scale}, i == 0);
            } else {
                // An outline that turns back on itself is drawn by its stroke; this only stays bounded.
                addLine(path, in, i == 0);
                path.lineTo(along(corner, m1, offset));
            }
        }
        path.close();
        return path;
    }

    // Whether a side of the outline, or of the outline widened by `margin`, turns back on itself somewhere (where the
    // curve bends tighter than that is wide).
    bool folds(double margin) const {
        for (int i = 0; i < kSegments; ++i) {
            const Point step{centre_[i + 1].x - centre_[i].x, centre_[i + 1].y - centre_[i].y};
            for (const double sign : {1.0, -1.0}) {
                for (const double extra : {0.0, margin}) {
                    const Point a = along(centre_[i], normal(i), sign * (width_[i] + extra));
                    const Point b = along(centre_[i + 1], normal(i + 1), sign * (width_[i + 1] + extra));
                    if ((b.x - a.x) * step.x + (b.y - a.y) * step.y <= 0) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

private:
    static Point along(Point p, Point direction, double distance) {
        return Point{p.x + direction.x * distance, p.y + direction.y * distance};
    }
    Point normal(int i) const { return Point{-tangent_[i].y, tangent_[i].x}; }
    // The outline's point at sample `i` on the side at `sign` along the normal.
    Point side(int i, double sign) const { return along(centre_[i], normal(i), sign * width_[i]); }

    static void addLine(Path& path, Point p, bool first) {
        if (first) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }

    // The arc around `centre` of radius |offset| from the point moved along `from` to the one moved along `to`, in
    // quadratic curves of at most 45 degrees each.
    static void addArc(Path& path, Point centre, double offset, Point from, Point to) {
        const double angle = std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(angle) / (std::numbers::pi / 4))));
        const double step = angle / pieces;
        const double start = std::atan2(from.y, from.x);
        for (int k = 1; k <= pieces; ++k) {
            const double middle = start + step * (k - 0.5);
            const double end = start + step * k;
            const double reach = offset / std::cos(step / 2);
            path.quadTo(Point{centre.x + reach * std::cos(middle), centre.y + reach * std::sin(middle)},
                        Point{centre.x + offset * std::cos(end), centre.y + offset * std::sin(end)});
        }
    }

    std::array<Point, kSegments + 1> centre_{};
    std::array<Point, kSegments + 1> tangent_{};
    std::array<double, kSegments + 1> width_{};
};

// Both arms, the lighter and both hands, in the body canvas.
void drawArms(Canvas& canvas, const RigState& state, const AffineTransform& bodyTransform, const CigarettePose& cig,
              double clock, bool moving, const RgbaImage& hand) {
    CanvasCopy body(canvas);
    canvas.concatenate(bodyTransform);

    // The right hand follows the cigarette grip, brought back into body space.
    const Point grip = bodyTransform.inverted().apply(cig.grip);
    const Point leftHand{state.leftX, state.leftY};
    const Point leftElbow{state.leftElbowX, state.leftElbowY};
    const Point rightElbow{state.rightElbowX, state.rightElbowY};

    drawLimb(canvas, kLeftShoulder, leftElbow, leftHand, kArmRadii, true);
    drawLimb(canvas, kRightShoulder, rightElbow, grip, kArmRadii, true);
    drawLighter(canvas, state, clock, moving);

    {
        const Point c = limbControl(kLeftShoulder, leftElbow, leftHand);
        CanvasCopy copy(canvas);
        canvas.translate(leftHand.x, leftHand.y);
        canvas.rotate(degreesToRadians(degrees(std::atan2(leftHand.y - c.y, leftHand.x - c.x)) - 12));
        drawPicture(canvas, {Hand}, hand, kHandRect);
    }
    {
        const Point c = limbControl(kRightShoulder, rightElbow, grip);
        CanvasCopy copy(canvas);
        canvas.translate(grip.x, grip.y);
        canvas.rotate(degreesToRadians(degrees(std::atan2(grip.y - c.y, grip.x - c.x)) + state.rightWristAngle));
        drawPicture(canvas, {Hand}, hand, kHandRect);
    }
}

} // namespace

double blink(double clock) {
    const double x = std::fmod(clock, kBlinkPeriod);
    return std::max(1 - std::abs(x - kBlinkPeak) / kBlinkHalfLength, 0.0);
}

bool blinksWithin(double clock, double seconds) {
    // The blink of the period `clock` falls in (the one before has ended by the period's start; the next one starts
    // more than 4.5 s after `clock`).
    const double start = clock - std::fmod(clock, kBlinkPeriod) + kBlinkPeak - kBlinkHalfLength;
    return start < clock + seconds && clock < start + 2 * kBlinkHalfLength;
}

void drawLimb(Canvas& canvas, Point root, Point joint, Point tip, std::array<double, 3> radii, bool texture) {
    const StrokeStyle roundStyle{0, LineCap::Round, LineJoin::Round};
    if (radii[0] < 4.5) {
        // Legs: a straight two-segment line, outlined black under the fur.
        Path leg;
        leg.moveTo(root);
        leg.quadTo(mixPoint(root, joint, 0.5), joint);
        leg.quadTo(mixPoint(joint, tip, 0.5), tip);
        StrokeStyle style = roundStyle;
        style.lineWidth = 7.8;
        canvas.stroke(leg, Color::black(), style);
        style.lineWidth = 5.3;
        canvas.stroke(leg, fur, style);
        return;
    }

    // Arms: a tapering outline around the quadratic curve through the joint at s = 0.5, filled with the fur's
    // gradient and edged in black.
    const Point c = limbControl(root, joint, tip);
    const ArmSpine spine(root, c, tip, radii);
    const LinearGradient furShade = armShade(root, joint);
    if (spine.folds(kArmEdge) || canvas.opacity() < 1) {
        // Bent so tight that a side of the outline turns back on itself, or nearly: the edge marks the fold inside
        // the arm. (And an arm seen through shows no black under its fur.)
        const Path outline = spine.outline();
        canvas.fill(outline, furShade);
        canvas.stroke(outline, Color::black(), StrokeStyle{kArmEdge, LineCap::Round, LineJoin::Round});
    } else {
        // The edge, stroked along the outline with round joins, covers what the outline widened by half the edge's
        // width covers and the outline narrowed by as much does not. Filled black under the narrowed outline's
        // gradient, it paints the same pixels without widening the outline into a stroke on every frame.
        canvas.fill(spine.outline(kArmEdge / 2), Color::black());
        canvas.fill(spine.outline(-kArmEdge / 2), furShade);
    }

    if (!texture) {
        return;
    }
    // Two short fur strokes at s = 0.25 and s = 0.4 along the curve.
    Path strokes;
    for (const auto& [wr, wc, wt] :
         {std::array<double, 3>{0.5625, 0.375, 0.0625}, std::array<double, 3>{0.36, 0.48, 0.16}}) {
        const Point q{wr * root.x + wc * c.x + wt * tip.x, wr * root.y + wc * c.y + wt * tip.y};
        strokes.moveTo(Point{q.x - 1, q.y - 1});
        strokes.lineTo(Point{q.x + 0.8, q.y + 0.5});
    }
    canvas.stroke(strokes, Color::black().withOpacity(0.45), StrokeStyle{0.6, LineCap::Round, LineJoin::Miter});
}

Path armOutline(Point root, Point joint, Point tip, std::array<double, 3> radii) {
    return ArmSpine(root, limbControl(root, joint, tip), tip, radii).outline();
}

void draw(Canvas& canvas, Size size, const RigState& state, double clock, bool moving, const DorvoRig& rig) {
    if (rig.parts.size() != 6 || rig.boots.size() != 2) {
        return;
    }
    const RgbaImage& figure = rig.parts[0];

    CanvasCopy base(canvas);
    canvas.scale(size.width / kDesignSize, size.height / kDesignSize);

    const RigBodyMotion body(state, clock, moving);
    const AffineTransform headTransform = body.headTransform();
    const CigarettePose cig(state, body);
    const FootPose leftFoot(false, state, clock, moving);
    const FootPose rightFoot(true, state, clock, moving);
    const LegChain leftLeg(body.transform.apply(Point{77, 123}), leftFoot.ankle, false, 0);
    const LegChain rightLeg(body.transform.apply(Point{98, 123}), rightFoot.ankle, true, state.bootLift);

    canvas.fill(Path::ellipse(Rect::make(51, 152, 75, 3)), Color::black().withOpacity(0.13));

    // A flying or dropped cigarette lies behind the figure.
    if (state.cigaretteFree > 0.99) {
        drawCigarette(canvas, state, cig);
    }
    drawAsh(canvas, state);

    drawLimb(canvas, leftLeg.hip, leftLeg.knee, leftLeg.ankle, kLegRadii, true);
    {
        CanvasCopy boot(canvas);
        canvas.clip(Path::rectangle(kAboveGround));
        canvas.concatenate(leftFoot.transform);
        drawPicture(canvas, {LeftBoot}, rig.boots[0], leftFoot.rect);
    }
    {
        CanvasCopy lowerBody(canvas);
        canvas.concatenate(body.transform);
        drawPicture(canvas, {LowerBody}, figure, kBodyRect, {Path::rectangle(kLowerBodyClip)});
    }

    drawLimb(canvas, rightLeg.hip, rightLeg.knee, rightLeg.ankle, kLegRadii, true);
    {
        // A raised boot is not cut at the ground line.
        CanvasCopy boot(canvas);
        if (state.bootLift < 0.001) {
            canvas.clip(Path::rectangle(kAboveGround));
        }
        canvas.concatenate(rightFoot.transform);
        drawPicture(canvas, {RightBoot}, rig.boots[1], rightFoot.rect);
    }
    if (state.bootLift > 1) {
        // The leg covers the top of the raised boot, fading in fully at a lift of 6.
        CanvasCopy leg(canvas);
        canvas.setOpacity(smooth((state.bootLift - 1) / 5));
        drawLimb(canvas, rightLeg.hip, rightLeg.knee, rightLeg.ankle, kLegRadii, true);
    }
    {
        // The body covers where the right leg joins it.
        CanvasCopy hip(canvas);
        canvas.concatenate(body.transform);
        drawPicture(canvas, {HipPatch}, figure, kBodyRect, {Path::ellipse(kHipPatch)});
    }

    const bool armsBehind = state.armsBehind > 0.001;
    if (armsBehind) {
        drawArms(canvas, state, body.transform, cig, clock, moving, rig.parts[3]);
    }

    {
        // Everything in head space is cut at the head's rectangle.
        CanvasCopy head(canvas);
        canvas.concatenate(headTransform);
        const Path headClip = Path::rectangle(kHeadClip);
        drawPicture(canvas, {Head}, rig.neutralBody ? *rig.neutralBody : figure, kBodyRect, {headClip});

        // The smiling mouth of the body picture shows through a window that grows with the smile.
        const double busy = std::max(state.mouthContact, state.pucker);
        const double w = (1 - clamp01(busy)) * clamp01(state.smile);
        if (w > 0.001) {
            const double m = clamp01(w);
            drawPicture(canvas, {Smile, m}, figure, kBodyRect,
                        {headClip, Path::ellipse(Rect::make(63, 50 - 22 * m, 40, 44 * m))});
        }

        if (rig.expressionBody) {
            const double closed = moving ? blink(clock) : 0.0;
            {
                CanvasCopy eyes(canvas);
                canvas.setOpacity(clamp01(0.15 * state.inhale + closed));
                drawPicture(canvas, {Eyes}, *rig.expressionBody, kBodyRect, {headClip, Path::ellipse(kEyes)});
            }
            {
                CanvasCopy mouth(canvas);
                canvas.setOpacity(clamp01(busy));
                drawPicture(canvas, {Mouth}, *rig.expressionBody, kBodyRect, {headClip, Path::ellipse(kMouth)});
            }
        }
    }

    if (!armsBehind) {
        drawArms(canvas, state, body.transform, cig, clock, moving, rig.parts[3]);
    }

    // A held cigarette sits in front of hand and face.
    if (state.cigaretteFree < 0.99) {
        drawCigarette(canvas, state, cig);
    }
    drawSmokeWisps(canvas, state, cig, clock, moving);
    drawExhale(canvas, state, body, moving);
    drawDust(canvas, state.impactAge);
}

void draw(Canvas& canvas, Size size, const RigState& state, double clock, bool moving) {
    draw(canvas, size, state, clock, moving, *DorvoRig::shared());
}

} // namespace dorvo::DorvoDrawing
