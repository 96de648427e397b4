// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoAnimator.h"
#include "mascot/RigState.h"

namespace dorvo::FramePacing {

// The shortest wait between two frames: 60 a second while the figure moves.
inline constexpr double kFast = 1.0 / 60;
// The wait while the pose holds and only the idle motion is left (breathing, the body's sway, the smoke's drift):
// none of it moves more than half a point between two frames at this pace.
inline constexpr double kIdle = 1.0 / 20;

// How long the frame of `now` (drawn at wall-clock `clock` seconds) may stay on screen, given `next`, the state
// kIdle seconds later: kFast while any pose value changes by more than a twentieth (of a point, a degree or the
// whole of a fraction) within that time, while puffs, dust, the lighter's flame or a grinding boot move on their
// own, or when a blink is due; kIdle otherwise.
double interval(const RigState& now, const RigState& next, double clock);
// The same for the animator's moving frame at `date` (seconds).
double interval(const DorvoAnimator& animator, Date date);

} // namespace dorvo::FramePacing
