// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/Canvas.h"

namespace dorvo {

Path Path::ellipse(Rect rect) {
    Path path;
    path.addEllipse(rect);
    return path;
}

Path Path::rectangle(Rect rect) {
    Path path;
    path.addRectangle(rect);
    return path;
}

Path Path::roundedRectangle(Rect rect, double cornerRadius) {
    Path path;
    path.addRoundedRectangle(rect, cornerRadius);
    return path;
}

void Path::moveTo(Point p) {
    elements_.push_back(Element{Kind::MoveTo, p, {}, {}, 0});
}

void Path::lineTo(Point p) {
    elements_.push_back(Element{Kind::LineTo, p, {}, {}, 0});
}

// The end point goes into `point`, as for the other segments, so the arguments are stored in
// swapped order.
void Path::quadTo(Point control, Point end) {
    elements_.push_back(Element{Kind::QuadTo, end, control, {}, 0});
}

void Path::close() {
    elements_.push_back(Element{Kind::Close, {}, {}, {}, 0});
}

// Stored whole rather than broken into curves, so a consumer of `elements()` must handle this kind
// itself and take its geometry from `rect`.
void Path::addEllipse(Rect rect) {
    elements_.push_back(Element{Kind::Ellipse, {}, {}, rect, 0});
}

void Path::addRectangle(Rect rect) {
    elements_.push_back(Element{Kind::Rectangle, {}, {}, rect, 0});
}

// The radius is stored as given, with no check against the rectangle's size.
void Path::addRoundedRectangle(Rect rect, double cornerRadius) {
    elements_.push_back(Element{Kind::RoundedRectangle, {}, {}, rect, cornerRadius});
}

void Canvas::drawPart(const CanvasPart&, Rect, const std::function<void(Canvas&)>& draw) {
    // Restores the state when the scope ends, even if `draw` throws, so a clip or transform set by
    // the part does not leak into later drawing.
    CanvasCopy copy(*this);
    draw(*this);
}

} // namespace dorvo
