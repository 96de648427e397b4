// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace dorvo {

namespace {

// Half-widths of three box filters whose repeated application approximates a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m =
        (12.0 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3.0 * lower - 3.0 * 3.0) / (-4.0 * lower - 4.0);
    const int smallCount = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) {
        radii[i] = ((i < smallCount ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box pass over `count` pixels spaced `stride` apart in `source`, written contiguously into `target`.
// The running sums are divided by the box width through a 16-bit fixed-point reciprocal.
void boxLine(const std::uint32_t* source, std::uint32_t* target, int count, int stride, int radius) {
    const std::uint32_t reciprocal = (1u << 16) / static_cast<std::uint32_t>(2 * radius + 1);
    std::uint32_t b = 0;
    std::uint32_t g = 0;
    std::uint32_t r = 0;
    std::uint32_t a = 0;
    auto add = [&](std::uint32_t pixel) {
        b += pixel & 0xff;
        g += (pixel >> 8) & 0xff;
        r += (pixel >> 16) & 0xff;
        a += pixel >> 24;
    };
    auto remove = [&](std::uint32_t pixel) {
        b -= pixel & 0xff;
        g -= (pixel >> 8) & 0xff;
        r -= (pixel >> 16) & 0xff;
        a -= pixel >> 24;
    };
    for (int i = 0; i < std::min(radius, count); ++i) {
        add(source[static_cast<std::ptrdiff_t>(i) * stride]);
    }
    for (int i = 0; i < count; ++i) {
        const int entering = i + radius;
        const int leaving = i - radius - 1;
        if (entering < count) {
            add(source[static_cast<std::ptrdiff_t>(entering) * stride]);
        }
        if (leaving >= 0) {
            remove(source[static_cast<std::ptrdiff_t>(leaving) * stride]);
        }
        target[i] = ((b * reciprocal + 0x8000) >> 16) | (((g * reciprocal + 0x8000) >> 16) << 8) |
                    (((r * reciprocal + 0x8000) >> 16) << 16) | (((a * reciprocal + 0x8000) >> 16) << 24);
    }
}

// One box pass down every column of `source` (width · height pixels, `stride` pixels per row) into `target` (packed
// rows). The running sums of all columns move down together, one row at a time, so that the pass reads and writes
// whole rows; the arithmetic is that of boxLine, byte lane by byte lane.
void boxColumns(const std::uint32_t* source, std::uint32_t* target, int width, int height, int stride, int radius,
                std::vector<std::uint32_t>& sums) {
    const std::uint32_t reciprocal = (1u << 16) / static_cast<std::uint32_t>(2 * radius + 1);
    const std::size_t lanes = static_cast<std::size_t>(width) * 4;
    sums.assign(lanes, 0);
    auto row = [&](int y) {
        return reinterpret_cast<const std::uint8_t*>(source + static_cast<std::ptrdiff_t>(y) * stride);
    };
    for (int y = 0; y < std::min(radius, height); ++y) {
        const std::uint8_t* bytes = row(y);
        for (std::size_t i = 0; i < lanes; ++i) {
            sums[i] += bytes[i];
        }
    }
    for (int y = 0; y < height; ++y) {
        const int entering = y + radius;
        const int leaving = y - radius - 1;
        if (entering < height) {
            const std::uint8_t* bytes = row(entering);
            for (std::size_t i = 0; i < lanes; ++i) {
                sums[i] += bytes[i];
            }
        }
        if (leaving >= 0) {
            const std::uint8_t* bytes = row(leaving);
            for (std::size_t i = 0; i < lanes; ++i) {
                sums[i] -= bytes[i];
            }
        }
        auto* out = reinterpret_cast<std::uint8_t*>(target + static_cast<std::ptrdiff_t>(y) * width);
        for (std::size_t i = 0; i < lanes; ++i) {
            out[i] = static_cast<std::uint8_t>((sums[i] * reciprocal + 0x8000) >> 16);
        }
    }
}

} // namespace

void gaussianBlur(QImage& image, double sigma) {
    if (sigma < 0.2 || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int width = image.width();
    const int height = image.height();
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(width));
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width) * height);
    std::vector<std::uint32_t> sums;

    for (int radius : boxRadii(sigma)) {
        if (radius <= 0) {
            continue;
        }
        // Columns from `first` to before `last` hold everything that is not transparent.
        int first = width;
        int last = 0;
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            // A transparent row stays transparent; a layer has many above and below what it blurs.
            if (std::all_of(row, row + width, [](std::uint32_t pixel) { return pixel == 0; })) {
                continue;
            }
            boxLine(row, scratch.data(), width, 1, radius);
            std::copy_n(scratch.data(), width, row);
            const auto opaque = [](std::uint32_t pixel) { return pixel != 0; };
            const auto begin = std::find_if(row, row + width, opaque);
            const auto end =
                std::find_if(std::make_reverse_iterator(row + width), std::make_reverse_iterator(row), opaque).base();
            if (begin < end) {
                first = std::min(first, static_cast<int>(begin - row));
                last = std::max(last, static_cast<int>(end - row));
            }
        }
        if (first >= last) {
            return;
        }
        // Transparent columns stay transparent.
        const int span = last - first;
        boxColumns(pixels + first, columns.data(), span, height, stride, radius, sums);
        for (int y = 0; y < height; ++y) {
            std::copy_n(columns.data() + static_cast<std::ptrdiff_t>(y) * span, span,
                        pixels + static_cast<std::ptrdiff_t>(y) * stride + first);
        }
    }
}

} // namespace dorvo
