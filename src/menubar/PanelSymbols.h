// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace dorvo {

// The small line pictures the panel shows beside its texts, drawn as vectors so they stay sharp at any scale.
enum class PanelSymbol {
    Power,        // a power sign: the shift mode
    Timer,        // a stopwatch: the movement interval
    CursorMotion, // an arrow pointer with motion lines: the movement distance
    Clock,        // a clock face: the shift length
    ChevronUp,    // the interval stepper's buttons
    ChevronDown,  // the stepper and the drop-down choices
    Play,         // the main button while not working
    Pause,        // the main button while working
    XMark,        // dismisses the login tip
    ShieldCheck,  // the Accessibility permission is granted
    ShieldLock,   // the Accessibility permission is missing
};

// Draws `symbol` centred in `box` (the symbol keeps a square aspect) in `color`. `weight` scales the line width:
// 1 regular, 1.4 semibold, 1.7 bold.
void drawPanelSymbol(QPainter& painter, PanelSymbol symbol, const QRectF& box, const QColor& color, qreal weight = 1.0);

} // namespace dorvo
