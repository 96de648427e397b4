// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Canvas.h"
#include "mascot/CigarettePose.h"
#include "mascot/RigBodyMotion.h"
#include "mascot/RigState.h"

namespace dorvo::DorvoDrawing {

// How long the exhaled puffs show after the first one starts: nine puffs 0.07 s apart, each for 1.5 s.
inline constexpr double kPuffSeconds = 1.5;
inline constexpr double kPuffTrail = 0.07;
inline constexpr double kExhaleSeconds = 8 * kPuffTrail + kPuffSeconds;
// How long the dust flies after the boot hits the ground.
inline constexpr double kDustSeconds = 0.32;

// The cigarette with its filter, ember and glow, in the base canvas (held or free, as `cig` places it).
void drawCigarette(Canvas& canvas, const RigState& state, const CigarettePose& cig);

// The lighter in the left hand and its flame, in the body canvas. The flame flickers only when `moving`.
void drawLighter(Canvas& canvas, const RigState& state, double clock, bool moving);

// The two blurred smoke wisps rising from the cigarette tip, in the base canvas. Only for a moving frame.
void drawSmokeWisps(Canvas& canvas, const RigState& state, const CigarettePose& cig, double clock, bool moving);

// The exhaled puffs drifting from the mouth, in the base canvas. Only for a moving frame.
void drawExhale(Canvas& canvas, const RigState& state, const RigBodyMotion& body, bool moving);

// The ash flecks left on the ground after the stub is ground out.
void drawAsh(Canvas& canvas, const RigState& state);

// The two dust puffs flying apart from the sole, `age` seconds after the boot hit the ground (0 to 0.32 s).
void drawDust(Canvas& canvas, double age);

} // namespace dorvo::DorvoDrawing
