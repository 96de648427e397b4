// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Canvas.h"
#include "mascot/DorvoRig.h"
#include "mascot/Geometry.h"
#include "mascot/RigState.h"

#include <array>

namespace dorvo::DorvoDrawing {

// Limb fur grey.
inline constexpr Color fur = Color::rgb(0.59, 0.57, 0.58);

// The shading of an arm's fur, from its root to its joint.
inline LinearGradient armShade(Point root, Point joint) {
    return LinearGradient{{Color::rgb(0.65, 0.62, 0.63), fur, Color::rgb(0.51, 0.49, 0.5)}, root, joint};
}

// The side of the design square the drawing works in (points).
inline constexpr double kDesignSize = 156;

// How far a blink closes the eyes at wall-clock `clock` seconds, 0…1: one blink every 4.9 s, a triangle peaking
// 4.6 s into each period and lasting 0.17 s.
double blink(double clock);
// Whether the eyes blink at some moment from `clock` to `clock` + `seconds`.
bool blinksWithin(double clock, double seconds);

// Renders one frame of the mascot into `canvas`, scaled from the 156 × 156 design square to `size`. `clock` is
// wall-clock seconds (idle motion, blinking, flicker); `moving` false draws a still frame: no breathing, sway,
// blink, flame flicker, grind wobble, smoke or exhale. Nothing at all is drawn when the rig lacks its atlas.
// The canvas's own state is left as it was.
void draw(Canvas& canvas, Size size, const RigState& state, double clock, bool moving, const DorvoRig& rig);
// The same with the program's shared rig.
void draw(Canvas& canvas, Size size, const RigState& state, double clock, bool moving);

// A limb from `root` through `joint` to `tip`. A root radius below 4.5 draws a leg: a two-segment outlined stroke.
// Otherwise an arm: a tapering, gradient-filled outline along the quadratic curve through the joint, radii at
// root, joint and tip, edged in black 1.1 wide (as the outline stroked with round joins), with two fur strokes
// when `texture`.
void drawLimb(Canvas& canvas, Point root, Point joint, Point tip, std::array<double, 3> radii, bool texture);
// The outline of the arm drawLimb draws from `root` through `joint` to `tip` with `radii`.
Path armOutline(Point root, Point joint, Point tip, std::array<double, 3> radii);

} // namespace dorvo::DorvoDrawing
