// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/QtArtwork.h"

#include "mascot/ResourceFolder.h"

#include <QImageReader>
#include <QString>
#include <cstring>

namespace dorvo {

QImage readPngFile(const QString& file) {
    QImageReader reader(file, QByteArrayLiteral("png"));
    // With detection on, the reader first asks every image-format plugin installed (JPEG, GIF, ...) whether it
    // reads PNG, and each one asked stays loaded: only Qt's own PNG reader is wanted.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

std::optional<RgbaImage> decodePngWithQt(const std::filesystem::path& file) {
    const QImage decoded = readPngFile(QString::fromStdString(file.string()));
    if (decoded.isNull()) {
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
