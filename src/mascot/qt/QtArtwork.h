// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoRig.h"

#include <QImage>
#include <QString>
#include <filesystem>
#include <optional>

namespace dorvo {

// Reads a PNG file with Qt's own PNG reader (no image-format plugin is loaded or asked); a null image when
// missing or unreadable.
QImage readPngFile(const QString& file);

// Reads a PNG file with Qt's image reader into premultiplied RGBA; none when missing or unreadable.
std::optional<RgbaImage> decodePngWithQt(const std::filesystem::path& file);

// A decoded picture as a QImage of Qt's fast premultiplied format (a copy of the pixels).
QImage toQImage(const RgbaImage& image);

// Points the shared mascot rig at the program's resource folder, decoded with Qt. Call once at startup, before the
// first frame is drawn.
void installQtArtwork();

} // namespace dorvo
