// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoRig.h"
#include "mascot/RigState.h"

#include <QImage>

namespace dorvo {

// One frame of the mascot rendered offscreen: a transparent square of 156 · scale pixels (scale 1 is one pixel per
// design point, 2 suits high-density screens).
QImage renderMascotFrame(const DorvoRig& rig, const RigState& state, double clock, bool moving, double scale);

// Clears `image` (Format_ARGB32_Premultiplied, any size; the mascot fills the whole square) to transparent and draws
// one frame into it. Reusing one image between frames saves an allocation per frame. Blocks until the frame is drawn.
void paintMascotFrame(QImage& image, const DorvoRig& rig, const RigState& state, double clock, bool moving);

} // namespace dorvo
