// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/RgbaImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dorvo {

namespace {

// Keeps a picture's size, bytes and cache number in step. Constructors settle the size together
// with the buffer, and each writable access draws a fresh number from one atomic counter shared by
// all images. Numbering starts at 1, which keeps 0 for default-constructed images.
std::uint64_t nextIdentity() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

RgbaImage::RgbaImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0), identity_(nextIdentity()) {
    // One zero side clears both, so 0 × 5 becomes 0 × 0.
    if (width_ == 0 || height_ == 0) {
        width_ = 0;
        height_ = 0;
        pixels_.clear();
    }
}

RgbaImage::RgbaImage(int width, int height, std::vector<std::uint8_t> pixels) : identity_(nextIdentity()) {
    if (width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4) {
        width_ = width;
        height_ = height;
        pixels_ = std::move(pixels);
    }
}

// The number changes when the pointer is handed out, not when bytes are written through it later.
std::uint8_t* RgbaImage::data() {
    identity_ = nextIdentity();
    return pixels_.data();
}

// The caller keeps x and y inside the image. Adding 127 rounds to nearest: 200 at alpha 128 stores
// 100.
void RgbaImage::setPixel(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    identity_ = nextIdentity();
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = static_cast<std::uint8_t>((red * alpha + 127) / 255);
    p[1] = static_cast<std::uint8_t>((green * alpha + 127) / 255);
    p[2] = static_cast<std::uint8_t>((blue * alpha + 127) / 255);
    p[3] = alpha;
}

std::optional<RgbaImage> RgbaImage::cropped(PixelRect rect) const {
    // Subtracting the size, already known to be positive, avoids the overflow that x + width could
    // cause.
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.x > width_ - rect.width ||
        rect.y > height_ - rect.height) {
        return std::nullopt;
    }
    RgbaImage result(rect.width, rect.height);
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * 4;
    for (int row = 0; row < rect.height; ++row) {
        const std::uint8_t* from = &pixels_[(static_cast<std::size_t>(rect.y + row) * width_ + rect.x) * 4];
        std::memcpy(result.data() + row * rowBytes, from, rowBytes);
    }
    return result;
}

} // namespace dorvo
