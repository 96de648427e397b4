// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace dorvo {

// 2-D geometry of the mascot's design square: points, origin at the top-left, y growing downward.

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    static constexpr Rect make(double x, double y, double width, double height) {
        return Rect{Point{x, y}, Size{width, height}};
    }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2-D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
// A rotation by θ radians has a = cos θ, b = sin θ, c = −sin θ, d = cos θ (counter-clockwise in a y-up space,
// clockwise on screen with y down).
//
// The builder methods follow the usual graphics-context order: `t.translated(...)`, `t.scaled(...)` and
// `t.rotated(...)` put the new step *before* t (it acts on points first, in t's own space), while
// `first.concatenated(second)` applies `first` and then `second`.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static constexpr AffineTransform identity() { return AffineTransform{}; }
    static constexpr AffineTransform translation(double x, double y) { return AffineTransform{1, 0, 0, 1, x, y}; }
    static constexpr AffineTransform scaling(double sx, double sy) { return AffineTransform{sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        return AffineTransform{cosine, sine, -sine, cosine, 0, 0};
    }
    // Rotation by `radians` about `pivot`: translate by −pivot, rotate, translate by +pivot.
    static AffineTransform rotation(double radians, Point pivot) {
        return translation(-pivot.x, -pivot.y)
            .concatenated(rotation(radians))
            .concatenated(translation(pivot.x, pivot.y));
    }

    // This transform followed by `next`: the result maps p to next.apply(apply(p)).
    constexpr AffineTransform concatenated(const AffineTransform& next) const {
        return AffineTransform{a * next.a + b * next.c,
                               a * next.b + b * next.d,
                               c * next.a + d * next.c,
                               c * next.b + d * next.d,
                               tx * next.a + ty * next.c + next.tx,
                               tx * next.b + ty * next.d + next.ty};
    }
    constexpr AffineTransform translated(double x, double y) const { return translation(x, y).concatenated(*this); }
    constexpr AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concatenated(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concatenated(*this); }

    constexpr double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return determinant() != 0 && std::isfinite(determinant()); }
    // The inverse transform. A singular transform has none and is returned unchanged, as graphics libraries do.
    AffineTransform inverted() const {
        const double det = determinant();
        if (!isInvertible()) {
            return *this;
        }
        return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    constexpr Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr bool isIdentity() const { return *this == identity(); }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

} // namespace dorvo
