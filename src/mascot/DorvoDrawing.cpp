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

    // Arms: a tapering outline around the quadratic curve through the joint at s = 0.5.
    constexpr int kSegments = 32;
    const Point c = limbControl(root, joint, tip);
    std::array<Point, kSegments + 1> left{};
    std::array<Point, kSegments + 1> right{};
    for (int i = 0; i <= kSegments; ++i) {
        const double s = static_cast<double>(i) / kSegments;
        const double u = 1 - s;
        const Point p{u * u * root.x + 2 * s * u * c.x + s * s * tip.x,
                      u * u * root.y + 2 * s * u * c.y + s * s * tip.y};
        const Point d{2 * u * (c.x - root.x) + 2 * s * (tip.x - c.x), 2 * u * (c.y - root.y) + 2 * s * (tip.y - c.y)};
        const double length = std::max(std::hypot(d.x, d.y), 0.001);
        const Point normal{-d.y / length, d.x / length};
        const double w = s < 0.5 ? radii[0] + (radii[1] - radii[0]) * smooth(2 * s)
                                 : radii[1] + (radii[2] - radii[1]) * smooth(2 * s - 1);
        left[i] = Point{p.x + w * normal.x, p.y + w * normal.y};
        right[i] = Point{p.x - w * normal.x, p.y - w * normal.y};
    }

    Path outline;
    outline.reserve(2 * (kSegments + 1) + 3);
    outline.moveTo(left[0]);
    for (int i = 1; i <= kSegments; ++i) {
        outline.lineTo(left[i]);
    }
    outline.quadTo(tip, right[kSegments]);
    for (int i = kSegments - 1; i >= 0; --i) {
        outline.lineTo(right[i]);
    }
    outline.quadTo(root, left[0]);
    outline.close();

    canvas.fill(outline, LinearGradient{{Color::rgb(0.65, 0.62, 0.63), fur, Color::rgb(0.51, 0.49, 0.5)}, root, joint});
    StrokeStyle edge = roundStyle;
    edge.lineWidth = 1.1;
    canvas.stroke(outline, Color::black(), edge);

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
