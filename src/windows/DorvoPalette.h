// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QApplication;

namespace dorvo {

// The program's light and dark looks: Qt's Fusion style with a light or a dark palette (window, text,
// controls, links and highlights in the accent colour), so every window follows one choice at once.
QPalette dorvoPalette(bool dark);
// Sets the Fusion style and the palette for the whole application.
void applyDorvoPalette(QApplication& application, bool dark);

} // namespace dorvo
