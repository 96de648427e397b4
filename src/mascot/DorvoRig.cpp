// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoRig.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace dorvo {

namespace {

// Cuts the artwork into the images the mascot is drawn from and keeps one rig for the whole
// program. Building splits the atlas into a grid of three by two cells, trims each, cuts the face
// variants to the body's trim and takes the boots from the last two parts. The shared rig is built
// on first request from the registered source, so that source must be set beforehand, or an empty
// rig is kept. One mutex guards the source and both references.
struct SharedRig {
    std::mutex mutex;
    ArtworkSource source;
    // The program's own reference, and the rig its holders still share after it was released.
    std::shared_ptr<const DorvoRig> kept;
    std::weak_ptr<const DorvoRig> live;
};

// A function-local static is created on first use, and the language makes that safe across
// threads.
SharedRig& sharedRig() {
    static SharedRig shared;
    return shared;
}

// Crops a rectangle given in fractional pixels: widened to whole pixels and intersected with the image bounds,
// as image cropping does on the desktop. None when nothing is left.
std::optional<RgbaImage> cropIntegral(const RgbaImage& image, double x, double y, double width, double height) {
    const int x0 = std::max(static_cast<int>(std::floor(x)), 0);
    const int y0 = std::max(static_cast<int>(std::floor(y)), 0);
    // The far edge is rounded up from the unrounded sum: x 1.5 with width 3 covers pixels 1 to 4,
    // four in all.
    const int x1 = std::min(static_cast<int>(std::ceil(x + width)), image.width());
    const int y1 = std::min(static_cast<int>(std::ceil(y + height)), image.height());
    if (x1 <= x0 || y1 <= y0) {
        return std::nullopt;
    }
    return image.cropped(PixelRect{x0, y0, x1 - x0, y1 - y0});
}

std::optional<RgbaImage> crop(const RgbaImage& image, PixelRect rect) {
    return cropIntegral(image, rect.x, rect.y, rect.width, rect.height);
}

// The top-left cell of a face variant, cut to cell 0's trim rectangle.
std::optional<RgbaImage> faceVariant(const ArtworkSource& source, std::string_view name, int cellWidth, int cellHeight,
                                     const std::optional<PixelRect>& trim) {
    // There is no trim when the body cell could not be cut, and then a face has nothing to line up
    // with.
    if (!trim) {
        return std::nullopt;
    }
    const std::optional<RgbaImage> atlas = source(name);
    // A picture smaller than one cell could only be cut short, and a short face drawn into the body's rectangle
    // would be stretched out of line with it.
    if (!atlas || atlas->width() < cellWidth || atlas->height() < cellHeight) {
        return std::nullopt;
    }
    const std::optional<RgbaImage> cell = crop(*atlas, PixelRect{0, 0, cellWidth, cellHeight});
    if (!cell) {
        return std::nullopt;
    }
    // The trim is measured from the cell's corner. Using the body's own rectangle, not one fitted
    // to this picture, keeps the face in register with the body.
    return crop(*cell, *trim);
}

} // namespace

// Finds the box around the pixels with alpha above 16 and widens it by 2 pixels a side within the
// cell. Opaque columns 10 to 20 give x 8 and width 15. A cell without such pixels is returned
// whole.
PixelRect DorvoRig::trimRect(const RgbaImage& cell) {
    int minX = cell.width();
    int minY = cell.height();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < cell.height(); ++y) {
        const std::uint8_t* row = cell.data() + static_cast<std::size_t>(y) * cell.bytesPerRow();
        for (int x = 0; x < cell.width(); ++x) {
            if (row[x * 4 + 3] > 16) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        return PixelRect{0, 0, cell.width(), cell.height()};
    }
    const int x0 = std::max(minX - 2, 0);
    const int y0 = std::max(minY - 2, 0);
    return PixelRect{x0, y0, std::min(maxX - minX + 5, cell.width() - x0),
                     std::min(maxY - minY + 5, cell.height() - y0)};
}

DorvoRig DorvoRig::build(const ArtworkSource& source) {
    DorvoRig rig;
    if (!source) {
        return rig;
    }
    const std::optional<RgbaImage> atlas = source("DorvoRig");
    if (!atlas || atlas->empty()) {
        return rig;
    }
    const int cellWidth = atlas->width() / 3;
    const int cellHeight = atlas->height() / 2;

    std::optional<PixelRect> bodyTrim;
    for (int i = 0; i < 6; ++i) {
        const std::optional<RgbaImage> cell =
            crop(*atlas, PixelRect{cellWidth * (i % 3), cellHeight * (i / 3), cellWidth, cellHeight});
        // The cells are equal and lie inside the atlas, so they are skipped only together, when it
        // is under 3 pixels wide or 2 high.
        if (!cell) {
            continue;
        }
        const PixelRect trim = trimRect(*cell);
        std::optional<RgbaImage> part = crop(*cell, trim);
        // Falling back to the untrimmed cell keeps each part at its cell's index.
        rig.parts.push_back(part ? std::move(*part) : *cell);
        if (i == 0) {
            bodyTrim = trim;
        }
    }

    rig.neutralBody = faceVariant(source, "DorvoFaceClean", cellWidth, cellHeight, bodyTrim);
    rig.expressionBody = faceVariant(source, "DorvoExpression", cellWidth, cellHeight, bodyTrim);

    // Sizes are unsigned, so subtracting 2 from a shorter list would wrap round to a huge index.
    const std::size_t first = rig.parts.size() >= 2 ? rig.parts.size() - 2 : 0;
    for (std::size_t i = first; i < rig.parts.size(); ++i) {
        const RgbaImage& leg = rig.parts[i];
        // The boot is the lower 51 percent of the leg: in a leg 101 pixels high it starts at row
        // 49.
        std::optional<RgbaImage> boot = cropIntegral(leg, 0, 0.49 * leg.height(), leg.width(), 0.51 * leg.height());
        if (boot) {
            rig.boots.push_back(std::move(*boot));
        }
    }
    return rig;
}

ArtworkSource DorvoRig::files(std::filesystem::path folder, PngDecoder decoder) {
    // The returned source owns the folder and decoder, so it can outlive this call.
    return [folder = std::move(folder), decoder = std::move(decoder)](std::string_view name) {
        if (!decoder) {
            return std::optional<RgbaImage>{};
        }
        return decoder(folder / (std::string(name) + ".png"));
    };
}

std::shared_ptr<const DorvoRig> DorvoRig::shared() {
    SharedRig& shared = sharedRig();
    std::lock_guard lock(shared.mutex);
    if (!shared.kept) {
        // Holders may still have the rig after a release; taking theirs back avoids a second copy
        // in memory.
        shared.kept = shared.live.lock();
    }
    if (!shared.kept) {
        // Building happens under the lock, so callers arriving together wait and get the same rig.
        // The source must not call the shared functions itself, as this mutex cannot be locked
        // twice by one thread.
        shared.kept = std::make_shared<const DorvoRig>(build(shared.source));
        shared.live = shared.kept;
    }
    return shared.kept;
}

void DorvoRig::releaseShared() {
    SharedRig& shared = sharedRig();
    std::lock_guard lock(shared.mutex);
    // Only the program's reference goes. The images are freed once the last holder lets go.
    shared.kept.reset();
}

void DorvoRig::setSharedSource(ArtworkSource source) {
    SharedRig& shared = sharedRig();
    std::lock_guard lock(shared.mutex);
    // The first non-empty source wins and later ones are ignored.
    if (!shared.source) {
        shared.source = std::move(source);
    }
}

} // namespace dorvo
