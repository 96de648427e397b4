// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoRig.h"
#include "mascot/RigState.h"
#include "mascot/qt/CanvasPartCache.h"

#include <QImage>

namespace dorvo {

// One frame of the mascot rendered offscreen: a transparent square of 156 · scale pixels (scale 1 is one pixel per
// design point, 2 suits high-density screens).
QImage renderMascotFrame(const DorvoRig& rig, const RigState& state, double clock, bool moving, double scale);

// Clears `image` (Format_ARGB32_Premultiplied, any size; the mascot fills the whole square) to transparent and draws
// one frame into it. Reusing one image between frames saves an allocation per frame. The pictures of the figure's
// fixed parts (torso, head and face overlays, hands, boots) are kept in `parts` for the next frames, which place them
// instead of drawing them again (at the image's density, or at the pictures' own where that is finer); the cache
// drops them when the rig or the image's size changes. Without `parts`
// they are made for this frame alone. Blocks until the frame is drawn.
void paintMascotFrame(QImage& image, const DorvoRig& rig, const RigState& state, double clock, bool moving,
                      CanvasPartCache* parts = nullptr);

} // namespace dorvo
