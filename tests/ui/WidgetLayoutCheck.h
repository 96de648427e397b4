// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace dorvo::testing {

// What keeps part of the window `root` from being seen, one line per fault:
// - a widget reaching outside its parent, except the content of a scroll area whose range reaches all of it
//   (a content wider than its viewport is a fault: the pages never scroll sideways);
// - a label, button, list or field smaller than its text needs, a wrapping label shorter than its lines;
// - two visible siblings overlapping (overlays drawn over a page, transparent for the mouse, excepted).
// The inside of a control (a list's button, a stepper's field) is the control's own affair and is not looked at.
std::vector<std::string> clippedOrOverlapping(const QWidget& root);

// Makes every text under `root` `factor` times as large, as a larger system text size does: each widget keeps
// its own font, grown. Run it on a window already built; what the window builds later keeps its size.
void scaleText(QWidget& root, qreal factor);

} // namespace dorvo::testing
