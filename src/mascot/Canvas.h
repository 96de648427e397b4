// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Geometry.h"
#include "mascot/RgbaImage.h"

#include <functional>
#include <variant>
#include <vector>

namespace dorvo {

// An sRGB colour with its opacity, every component 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    static constexpr Color rgb(double red, double green, double blue, double opacity = 1) {
        return Color{red, green, blue, opacity};
    }
    // The desktop's standard named colours the mascot uses.
    static constexpr Color black() { return Color{0, 0, 0, 1}; }
    static constexpr Color gray() { return Color{142.0 / 255, 142.0 / 255, 147.0 / 255, 1}; }
    static constexpr Color orange() { return Color{1, 149.0 / 255, 0, 1}; }
    static constexpr Color yellow() { return Color{1, 204.0 / 255, 0, 1}; }

    constexpr Color withOpacity(double value) const { return Color{red, green, blue, value}; }

    friend bool operator==(const Color&, const Color&) = default;
};

// A linear gradient from `start` to `end` (in the coordinates of the path it paints) through evenly spaced colours.
struct LinearGradient {
    std::vector<Color> colors;
    Point start;
    Point end;

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Paint = std::variant<Color, LinearGradient>;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// How a path is stroked. Never dashed.
struct StrokeStyle {
    double lineWidth = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10;

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// A vector path in user coordinates: sub-paths of lines and quadratic curves, plus whole closed shapes.
class Path {
public:
    enum class Kind { MoveTo, LineTo, QuadTo, Close, Ellipse, Rectangle, RoundedRectangle };

    // One element; which fields matter depends on the kind.
    struct Element {
        Kind kind = Kind::MoveTo;
        Point point;       // MoveTo, LineTo, QuadTo: the end point
        Point control;     // QuadTo: the control point
        Rect rect;         // Ellipse, Rectangle, RoundedRectangle: the bounding rectangle
        double radius = 0; // RoundedRectangle: corner radius, continuous (curvature-smooth) corners

        friend bool operator==(const Element&, const Element&) = default;
    };

    static Path ellipse(Rect rect);
    static Path rectangle(Rect rect);
    static Path roundedRectangle(Rect rect, double cornerRadius);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void close();
    void addEllipse(Rect rect);
    void addRectangle(Rect rect);
    void addRoundedRectangle(Rect rect, double cornerRadius);

    void reserve(std::size_t count) { elements_.reserve(count); }
    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
};

// A part of a drawing whose look is fixed: drawn by the same code, it always paints the same pixels relative to the
// top-left corner of its bounds. `variant` is the one value its look depends on, if any (how far the smile shows).
struct CanvasPart {
    int id = 0;
    double variant = 0;

    friend bool operator==(const CanvasPart&, const CanvasPart&) = default;
};

// A 2-D drawing surface in the manner of a graphics context. The state (transform, clip, opacity, blur) lives on a
// stack: `save` starts a scoped copy of the current state and `restore` ends it, so whatever a copy changes never
// reaches the state it was copied from. Use `CanvasCopy` rather than calling save/restore by hand.
//
// Coordinates are user points mapped by the current transform; the base state has opacity 1, the identity
// transform, no clip and no blur. Opacity multiplies into every fill, stroke and image. Each drawing operation made
// while a blur is in effect is blurred on its own (Gaussian, the radius in user points) before it is composited.
// Main thread only.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;

    // Transform steps act on user coordinates first, before the current transform, as in a graphics context.
    virtual void scale(double sx, double sy) = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void rotate(double radians) = 0;
    virtual void concatenate(const AffineTransform& transform) = 0;

    // Narrows the clip to the inside of `path` (non-zero winding), in current user coordinates.
    virtual void clip(const Path& path) = 0;

    virtual double opacity() const = 0;
    virtual void setOpacity(double opacity) = 0;
    // Adds a Gaussian blur of the given radius (user points) to every later drawing of this copy.
    virtual void addBlur(double radius) = 0;

    virtual void fill(const Path& path, const Paint& paint) = 0;
    virtual void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) = 0;
    // Draws the whole image scaled into `rect` (user coordinates).
    virtual void drawImage(const RgbaImage& image, Rect rect) = 0;

    // Draws a part whose look is fixed (see CanvasPart): `draw` paints it into the canvas it is given, within
    // `bounds` (user coordinates), in a scoped copy of the current state. A canvas may instead keep what `draw`
    // painted as a picture and place that picture again, by the current transform, clip and opacity, where the
    // same part is drawn later (at `bounds` moved, if it moved). Such a part is composited as one layer: the
    // current opacity applies to it as a whole. This canvas draws it in place.
    virtual void drawPart(const CanvasPart& part, Rect bounds, const std::function<void(Canvas&)>& draw);
};

// A scoped copy of a canvas's state: saved on construction, restored when the copy goes out of scope.
class CanvasCopy {
public:
    explicit CanvasCopy(Canvas& canvas) : canvas_(canvas) { canvas_.save(); }
    ~CanvasCopy() { canvas_.restore(); }
    CanvasCopy(const CanvasCopy&) = delete;
    CanvasCopy& operator=(const CanvasCopy&) = delete;

private:
    Canvas& canvas_;
};

} // namespace dorvo
