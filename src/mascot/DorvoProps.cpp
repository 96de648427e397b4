// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoProps.h"

#include "mascot/RigMath.h"

#include <cmath>

namespace dorvo::DorvoDrawing {

// Draws the props and effects around the mascot: cigarette, lighter, smoke, exhaled puffs, ash and
// dust. Each function returns early when its amount in the state is negligible or its age lies
// outside its window. Those that change opacity, transform or blur first take a CanvasCopy, whose
// scope keeps the change from what is drawn next. Positions are points of the design square, and
// motion is computed afresh from the clock or an age, so nothing is remembered between frames.
void drawCigarette(Canvas& canvas, const RigState& state, const CigarettePose& cig) {
    if (state.cigaretteAlpha <= 0.001) {
        return;
    }
    CanvasCopy copy(canvas);
    canvas.setOpacity(clamp01(state.cigaretteAlpha));
    canvas.translate(cig.point.x, cig.point.y);
    // Moving before turning makes the cigarette rotate about its filter end, which lands on
    // cig.point.
    canvas.rotate(degreesToRadians(cig.angle));

    // Along +x from the filter end (0) to the lit end (17).
    const Path paper = Path::roundedRectangle(Rect::make(0, -1.6, 17, 3.2), 0.7);
    canvas.fill(paper, Color::rgb(0.95, 0.94, 0.89));
    canvas.stroke(paper, Color::black(), StrokeStyle{0.6});
    canvas.fill(Path::rectangle(Rect::make(0, -1.3, 4.8, 2.6)), Color::rgb(0.73, 0.43, 0.2));

    if (state.lit <= 0.001) {
        return;
    }
    CanvasCopy ember(canvas);
    // Multiplying keeps the cigarette's own fade: alpha 0.5 with lit 0.5 shows the ember at 0.25.
    canvas.setOpacity(canvas.opacity() * state.lit);
    // The ember turns more yellow while he draws on it.
    const double heat = 0.7 * state.inhale + 0.3;
    // Heat runs from 0.3 to 1 as inhale goes from 0 to 1, which takes green from 0.35 to 0.7.
    canvas.fill(Path::ellipse(Rect::make(15, -1.7, 2.4, 3.4)), Color::rgb(1, 0.5 * heat + 0.2, 0.05));
    if (state.inhale > 0.1) {
        canvas.addBlur(1.5);
        canvas.setOpacity(canvas.opacity() * 0.35 * state.inhale);
        canvas.fill(Path::ellipse(Rect::make(13, -3.5, 6, 7)), Color::orange());
    }
}

void drawLighter(Canvas& canvas, const RigState& state, double clock, bool moving) {
    if (state.lighter <= 0.001) {
        return;
    }
    CanvasCopy copy(canvas);
    canvas.setOpacity(clamp01(state.lighter));
    // The body stands above the left-hand point, from 12 points over it to 1 point over it.
    const Rect body = Rect::make(state.leftX, state.leftY - 12, 7, 11);
    const Path shell = Path::roundedRectangle(body, 1.5);
    canvas.fill(shell, Color::rgb(0.81, 0.24, 0.1));
    canvas.stroke(shell, Color::black(), StrokeStyle{0.7});
    canvas.fill(Path::rectangle(Rect::make(body.minX(), body.minY(), 7, 2.5)), Color::gray());

    if (state.flame <= 0.001) {
        return;
    }
    const double flicker = moving ? 0.5 * std::sin(28 * clock) : 0.0;
    canvas.setOpacity(canvas.opacity() * state.flame);
    // The top moves by the flicker and the height gives back the same amount, so the foot of the
    // flame stays 1 point below the lighter's top edge. The yellow core ends there too.
    canvas.fill(Path::ellipse(Rect::make(body.minX() + 1, body.minY() - 8 + flicker, 5, 9 - flicker)), Color::orange());
    canvas.fill(Path::ellipse(Rect::make(body.minX() + 2, body.minY() - 5, 3, 6)), Color::yellow());
}

void drawSmokeWisps(Canvas& canvas, const RigState& state, const CigarettePose& cig, double clock, bool moving) {
    if (!moving || state.smoke <= 0.001 || state.lit <= 0.001 || state.cigaretteFree >= 0.1 ||
        state.cigaretteAlpha <= 0.5) {
        return;
    }
    const double alpha = degreesToRadians(cig.angle);
    // The tip is worked out by hand, 16 points along the cigarette's angle, because the wisps are
    // drawn without its rotation and must rise straight up however it is tilted.
    const Point tip{cig.point.x + 16 * std::cos(alpha), cig.point.y + 16 * std::sin(alpha)};
    const double t = 1.6 * clock;
    const LinearGradient fade{
        {Color::gray().withOpacity(0.9), Color::gray().withOpacity(0)}, tip, Point{tip.x, tip.y - 38}};

    for (int k = 0; k < 2; ++k) {
        // Rises 38 points, drifts 3 points left and sways more the higher it gets.
        Path wisp;
        wisp.reserve(33);
        wisp.moveTo(Point{tip.x + std::sin(1.5 * k - t), tip.y});
        for (int i = 1; i <= 32; ++i) {
            const double m = i / 32.0;
            // At m = 0 this gives the moveTo point above, so the line starts without a kink. The
            // sway grows from 1 to 4.5 points, and 1.5 * k sets the two wisps out of phase.
            wisp.lineTo(Point{tip.x - 3 * m + (1 + 3.5 * m) * std::sin(7 * m - t + 1.5 * k), tip.y - 38 * m});
        }
        CanvasCopy copy(canvas);
        canvas.setOpacity(0.34 * state.smoke * state.lit);
        canvas.addBlur(0.65 + 0.4 * k);
        canvas.stroke(wisp, fade, StrokeStyle{1.3 + 0.6 * k, LineCap::Round, LineJoin::Miter});
    }
}

void drawExhale(Canvas& canvas, const RigState& state, const RigBodyMotion& body, bool moving) {
    if (!moving || state.exhaleAge < 0 || state.exhale <= 0.001) {
        return;
    }
    const Point mouth = body.headTransform().apply(Point{96.3, 50.6});
    for (int i = 0; i <= 8; ++i) {
        // Each puff trails the one before it by 0.07 s.
        const double a = state.exhaleAge - kPuffTrail * i;
        // At an exhaleAge of 0.2 the puffs aged 0.2, 0.13 and 0.06 show, and the fourth, at -0.01,
        // has yet to start. The upper limit also keeps the base of pow below positive.
        if (!(a >= 0 && a < kPuffSeconds)) {
            continue;
        }
        const double n = 10 * a + 2;
        CanvasCopy copy(canvas);
        canvas.setOpacity(std::pow(1 - a / kPuffSeconds, 1.2) * smooth(a / 0.12) * 0.36 * state.exhale);
        canvas.addBlur(1.4 * a + 0.7);
        // The drift slows as it nears 44 points: about 38 are covered after one second.
        const double x = mouth.x + 44 * (1 - std::exp(-2 * a)) - n / 2;
        const double y = mouth.y - 7 * a + 1.5 * std::sin(4 * a + i) - n / 2;
        canvas.fill(Path::ellipse(Rect::make(x, y, n, 0.7 * n)), Color::gray());
    }
}

void drawAsh(Canvas& canvas, const RigState& state) {
    if (state.ash <= 0.001) {
        return;
    }
    // The fade is carried by the colour, so the canvas state stays untouched and needs no copy.
    const Color fleck = Color::gray().withOpacity(0.7 * state.ash);
    for (const Rect& rect :
         {Rect::make(95, 153, 3, 1), Rect::make(121, 153.3, 3, 1.1), Rect::make(117, 152.9, 2, 0.8)}) {
        canvas.fill(Path::ellipse(rect), fleck);
    }
}

void drawDust(Canvas& canvas, double age) {
    // Written as a negated range so that a NaN age is turned away as well.
    if (!(age >= 0 && age < kDustSeconds)) {
        return;
    }
    const double opacity = 0.25 * (1 - age / kDustSeconds);
    const double blur = 2 * age + 0.7;
    const double spread = 20 * age + 15;
    const double d = 9 * age + 1;
    // Halfway through, at 0.16 s, the puffs are 2.44 points wide, 18.2 points either side of the
    // sole and at opacity 0.125.
    const double y = 153 - 12 * age - d / 2;
    // They fly apart from the sole at x = 108 and rise.
    for (const double x : {108 - spread - d / 2, 108 + spread - d / 2}) {
        CanvasCopy copy(canvas);
        canvas.setOpacity(opacity);
        canvas.addBlur(blur);
        canvas.fill(Path::ellipse(Rect::make(x, y, d, d)), Color::gray());
    }
}

} // namespace dorvo::DorvoDrawing
