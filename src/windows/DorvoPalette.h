// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QApplication;

namespace dorvo {

// The program's light and dark looks: Qt's Fusion style with a light or a dark palette (window, text,
// controls, links and highlights in the accent colour), so every window follows one choice at once.
QPalette dorvoPalette(bool dark);
// Sets the Fusion style, the palette and the interface's typeface (the body face at 13 pixels, so alerts,
// menus and lists read like the panel and the settings window) for the whole application.
void applyDorvoPalette(QApplication& application, bool dark);

} // namespace dorvo
