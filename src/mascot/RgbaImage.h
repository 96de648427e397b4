// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace dorvo {

// A rectangle of whole pixels, origin at the top-left of an image.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A decoded picture: 8 bits per component, 4 bytes per pixel in the order red, green, blue, alpha, colours
// premultiplied by alpha, rows top to bottom without padding. Its size in points equals its size in pixels.
class RgbaImage {
public:
    RgbaImage() = default;
    // A transparent image of the given size (negative sizes count as 0).
    RgbaImage(int width, int height);
    // Takes the pixel bytes as they are; they must hold width · height · 4 bytes, else the image is empty.
    RgbaImage(int width, int height, std::vector<std::uint8_t> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    int bytesPerRow() const { return width_ * 4; }
    const std::uint8_t* data() const { return pixels_.data(); }
    // Writable pixels; the image counts as a new one for caches from here on.
    std::uint8_t* data();
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    std::uint8_t alpha(int x, int y) const { return pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4 + 3]; }
    // Sets one pixel from straight (not premultiplied) components; the image counts as a new one for caches.
    void setPixel(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

    // The pixels inside `rect`; none when the rectangle is empty or reaches outside the image.
    std::optional<RgbaImage> cropped(PixelRect rect) const;

    // A number that tells images apart for caches of converted pixels: unique per constructed, cropped or changed
    // image; copies share it until one of them is changed.
    std::uint64_t identity() const { return identity_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t identity_ = 0;
};

} // namespace dorvo
