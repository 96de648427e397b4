// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/QtArtwork.h"

#include "mascot/ResourceFolder.h"

#include <QString>
#include <cstring>

namespace dorvo {

std::optional<RgbaImage> decodePngWithQt(const std::filesystem::path& file) {
    QImage decoded;
    if (!decoded.load(QString::fromStdString(file.string()), "PNG") || decoded.isNull()) {
        return std::nullopt;
    }
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * rgba.height());
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(pixels.data() + y * rowBytes, rgba.constScanLine(y), rowBytes);
    }
    RgbaImage image(rgba.width(), rgba.height(), std::move(pixels));
    if (image.empty()) {
        return std::nullopt;
    }
    return image;
}

QImage toQImage(const RgbaImage& image) {
    if (image.empty()) {
        return {};
    }
    const QImage wrapped(image.data(), image.width(), image.height(), image.bytesPerRow(),
                         QImage::Format_RGBA8888_Premultiplied);
    return wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void installQtArtwork() {
    DorvoRig::setSharedSource(DorvoRig::files(resourceFolder(), decodePngWithQt));
}

} // namespace dorvo
