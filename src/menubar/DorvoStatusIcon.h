// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace dorvo {

// The tray item's picture: the mascot's portrait with a status dot beside it, green while working, red while on
// a break. Sizes are device-independent pixels; main thread only (it paints with QPainter).
namespace DorvoStatusIcon {
// The item's length as the engine states it.
constexpr double length = 44.0;
// The picture's size.
constexpr int width = 38;
constexpr int height = 22;

// A new 38 × 22 picture at `devicePixelRatio` (its pixel size is the size times the ratio). The portrait is
// the resource "Dorvo.png", loaded once per run; when it is missing only the dot is drawn.
QPixmap make(bool running, qreal devicePixelRatio);
// The same with a given portrait (a null image draws only the dot).
QPixmap make(bool running, qreal devicePixelRatio, const QImage& portrait);
// An icon holding the picture at 1× and at `devicePixelRatio` (when that differs), for the tray.
QIcon icon(bool running, qreal devicePixelRatio);
} // namespace DorvoStatusIcon

} // namespace dorvo
