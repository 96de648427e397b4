// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"

#include <cmath>
#include <numbers>

namespace dorvo {

// x limited to 0…1; a value that is not a number gives 0.
inline double clamp01(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

// Smoothstep of x limited to 0…1: c²·(3 − 2c).
inline double smooth(double x) {
    const double c = clamp01(x);
    return c * c * (3 - 2 * c);
}

// a + (b − a)·t per coordinate; t is not limited.
inline Point mixPoint(Point a, Point b, double t) {
    return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

inline double degreesToRadians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace dorvo
