// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

namespace dorvo {

// Points and rectangles in the global display space: points, origin at the top-left corner of the main
// display, x growing to the right, y growing downward. Pointer locations, display bounds and the custom
// movement region all live in this space.

struct DisplayPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const DisplayPoint&, const DisplayPoint&) = default;
};

struct DisplayRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return width < 0 ? x : x + width; }
    double maxY() const { return height < 0 ? y : y + height; }
    // Empty: no area (a zero or collapsed side). An empty rectangle contains no point.
    bool isEmpty() const { return !(maxX() > minX()) || !(maxY() > minY()); }

    // Whether `p` lies inside: minimum edges inclusive, maximum edges exclusive.
    bool contains(DisplayPoint p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // The rectangle shrunk by `dx` on the left and right and `dy` on the top and bottom; a rectangle
    // that would turn inside out becomes empty.
    DisplayRect insetBy(double dx, double dy) const {
        DisplayRect r{minX() + dx, minY() + dy, (maxX() - minX()) - 2 * dx, (maxY() - minY()) - 2 * dy};
        if (r.width < 0 || r.height < 0) {
            return DisplayRect{};
        }
        return r;
    }

    // The common part of two rectangles; empty (and containing no point) when they do not overlap.
    DisplayRect intersection(const DisplayRect& other) const {
        double left = std::max(minX(), other.minX());
        double top = std::max(minY(), other.minY());
        double right = std::min(maxX(), other.maxX());
        double bottom = std::min(maxY(), other.maxY());
        if (!(right > left) || !(bottom > top)) {
            return DisplayRect{};
        }
        return DisplayRect{left, top, right - left, bottom - top};
    }

    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

} // namespace dorvo
