// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/QPainterCanvas.h"

#include "mascot/qt/BoxBlur.h"
#include "mascot/qt/QtArtwork.h"

#include <QHash>
#include <QLinearGradient>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace dorvo {

namespace {

// Bounds of "no clip": far beyond any frame.
constexpr double kFarAway = 1e7;

// Clamps each component first, because QColor::fromRgbF rejects an opacity outside 0…1 and returns
// an invalid colour.
QColor toQColor(const Color& color) {
    return QColor::fromRgbF(
        static_cast<float>(std::clamp(color.red, 0.0, 1.0)), static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
        static_cast<float>(std::clamp(color.blue, 0.0, 1.0)), static_cast<float>(std::clamp(color.opacity, 0.0, 1.0)));
}

QBrush toQBrush(const Paint& paint) {
    if (const auto* color = std::get_if<Color>(&paint)) {
        return QBrush(toQColor(*color));
    }
    const auto& gradient = std::get<LinearGradient>(paint);
    QLinearGradient linear(QPointF(gradient.start.x, gradient.start.y), QPointF(gradient.end.x, gradient.end.y));
    const std::size_t count = gradient.colors.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Spaces the stops evenly: three colours land at 0, 0.5 and 1. A single colour goes to 0,
        // which avoids dividing zero by zero.
        const double position = count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1);
        linear.setColorAt(position, toQColor(gradient.colors[i]));
    }
    linear.setSpread(QGradient::PadSpread);
    return QBrush(linear);
}

QPen toQPen(const Paint& paint, const StrokeStyle& style) {
    QPen pen(toQBrush(paint), style.lineWidth);
    switch (style.cap) {
    case LineCap::Butt:
        pen.setCapStyle(Qt::FlatCap);
        break;
    case LineCap::Round:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case LineCap::Square:
        pen.setCapStyle(Qt::SquareCap);
        break;
    }
    switch (style.join) {
    case LineJoin::Miter:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    case LineJoin::Round:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case LineJoin::Bevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    }
    // Qt measures the miter limit from the join point in pen widths, half the usual miter-length ratio.
    pen.setMiterLimit(style.miterLimit / 2);
    return pen;
}

// A rounded rectangle whose corners ease into the straight sides (continuous curvature, as on the desktop's
// "continuous" corner style) rather than meeting them with a circular arc.
void addContinuousRoundedRect(QPainterPath& path, const Rect& rect, double radius) {
    const double x0 = rect.minX();
    const double y0 = rect.minY();
    const double x1 = rect.maxX();
    const double y1 = rect.maxY();
    // Half the shorter side is the most a corner may take, so two corners on one side can meet but
    // not overlap.
    const double limit = std::min(std::abs(rect.size.width), std::abs(rect.size.height)) / 2;
    // The curve starts farther from the corner than the radius: on a 40 × 100 rectangle, radius 10
    // gives 15.28, while radius 20 would give 30.56 and is held at 20.
    const double reach = std::clamp(radius * 1.528, 0.0, limit);
    if (reach <= 0) {
        path.addRect(QRectF(x0, y0, rect.size.width, rect.size.height));
        return;
    }
    // Control points sit this far from the corner along each side.
    const double handle = reach * 0.18;
    path.moveTo(x0 + reach, y0);
    path.lineTo(x1 - reach, y0);
    path.cubicTo(x1 - handle, y0, x1, y0 + handle, x1, y0 + reach);
    path.lineTo(x1, y1 - reach);
    path.cubicTo(x1, y1 - handle, x1 - handle, y1, x1 - reach, y1);
    path.lineTo(x0 + reach, y1);
    path.cubicTo(x0 + handle, y1, x0, y1 - handle, x0, y1 - reach);
    path.lineTo(x0, y0 + reach);
    path.cubicTo(x0, y0 + handle, x0 + handle, y0, x0 + reach, y0);
    path.closeSubpath();
}

// Converted pictures, kept across frames: the rig's parts are drawn every frame and never change.
// Returned by value: QImage shares its pixels, and the cache may drop its entry later.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by picture identity. Touch it only while holding cacheMutex(), as cachedQImage() and
// releaseCachedImages() do.
QHash<quint64, QImage>& imageCache() {
    static QHash<quint64, QImage> cache;
    return cache;
}

QImage cachedQImage(const RgbaImage& image) {
    // The lock also covers the conversion, so two threads asking for the same new picture convert
    // it once.
    std::lock_guard lock(cacheMutex());
    QHash<quint64, QImage>& cache = imageCache();
    auto found = cache.find(image.identity());
    if (found == cache.end()) {
        // Tested before inserting, so the cache reaches 65 entries at most and then starts again
        // from empty. Images already handed out keep their pixels through QImage's sharing.
        if (cache.size() > 64) {
            cache.clear();
        }
        found = cache.insert(image.identity(), toQImage(image));
    }
    return found.value();
}

// `draw` painted into a picture of `bounds` (user points) at `density` pixels per point, with a transparent margin of
// a pixel all round so that its smoothed edges are whole when it is placed.
CanvasPartCache::Picture renderPart(Rect bounds, const std::function<void(Canvas&)>& draw, double density) {
    // The pixel grid starts at the user origin, so fractional bounds round outwards. At density 2,
    // x from 10.3 to 30.3 becomes pixels 20.6 to 60.6, widened to 20…61 and with the margin to
    // 19…62. The returned area then starts at 19 / 2 − 10.3 = −0.8 and is 21.5 points wide.
    const QRect pixels = QRectF(bounds.minX() * density, bounds.minY() * density, bounds.size.width * density,
                                bounds.size.height * density)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This block ends the canvas and then the painter before the image is moved out, since a
        // QPainter must finish before its device goes away.
        QPainter painter(&image);
        // Scales points to pixels and shifts the top-left of the pixel rectangle, margin included,
        // to pixel (0, 0).
        painter.setTransform(QTransform(density, 0, 0, density, -pixels.x(), -pixels.y()));
        QPainterCanvas canvas(painter);
        draw(canvas);
    }
    return CanvasPartCache::Picture{std::move(image),
                                    QRectF(pixels.x() / density - bounds.minX(), pixels.y() / density - bounds.minY(),
                                           pixels.width() / density, pixels.height() / density)};
}

} // namespace

void QPainterCanvas::releaseCachedImages() {
    std::lock_guard lock(cacheMutex());
    imageCache() = QHash<quint64, QImage>();
}

// copies_ mirrors the painter's stack of saved states. Its first entry belongs to this
// constructor's own save, which the destructor undoes, so the caller gets back its pen, brush,
// hints, clip and transform.
QPainterCanvas::QPainterCanvas(QPainter& painter, CanvasPartCache* parts) : painter_(painter), parts_(parts) {
    CopyState base;
    base.clipBounds = QRectF(-kFarAway, -kFarAway, 2 * kFarAway, 2 * kFarAway);
    if (painter_.device() != nullptr) {
        base.clipBounds = QRectF(0, 0, painter_.device()->width(), painter_.device()->height());
    }
    if (painter_.hasClipping()) {
        // clipBounds is kept in device pixels, while the painter reports its clip in user
        // coordinates, hence the mapping.
        base.clipBounds &= painter_.worldTransform().mapRect(painter_.clipBoundingRect());
    }
    copies_.push_back(base);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(Qt::NoBrush);
}

QPainterCanvas::~QPainterCanvas() {
    // Closes saves the drawing left open, so that the final restore matches the constructor's save
    // and not a later one.
    while (copies_.size() > 1) {
        restore();
    }
    painter_.restore();
}

void QPainterCanvas::save() {
    painter_.save();
    copies_.push_back(copies_.back());
}

void QPainterCanvas::restore() {
    // The base entry stays until destruction; a surplus restore does nothing and cannot pop a
    // state the caller saved.
    if (copies_.size() <= 1) {
        return;
    }
    copies_.pop_back();
    // After the pop, back() is the outer state, and its count tells which clips to keep: with one
    // clip outside and two added inside, the last two go. An outer clip first applied inside the
    // save becomes pending again, because the painter's clip and appliedCount are both rolled
    // back.
    clips_.erase(clips_.begin() + static_cast<std::ptrdiff_t>(copies_.back().clipCount), clips_.end());
    painter_.restore();
}

void QPainterCanvas::scale(double sx, double sy) {
    painter_.scale(sx, sy);
}

void QPainterCanvas::translate(double dx, double dy) {
    painter_.translate(dx, dy);
}

void QPainterCanvas::rotate(double radians) {
    painter_.rotate(radians * 180.0 / M_PI);
}

void QPainterCanvas::concatenate(const AffineTransform& t) {
    // Passing true combines t with the current transform instead of replacing it; points go
    // through t first.
    painter_.setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

// Only records the clip, together with the transform in force now, so later moves of the canvas do
// not shift it. The painter receives it in applyPendingClips(), just before something is drawn.
void QPainterCanvas::clip(const Path& path) {
    clips_.push_back(PendingClip{path, painter_.worldTransform()});
    copies_.back().clipCount = clips_.size();
}

void QPainterCanvas::applyPendingClips() {
    CopyState& copy = copies_.back();
    if (copy.appliedCount == copy.clipCount) {
        return;
    }
    const QTransform current = painter_.worldTransform();
    // Starts at the first clip this state has not applied: with appliedCount 1 and clipCount 3,
    // entries 1 and 2 are intersected. Repeating older ones would cost time without changing the
    // result.
    for (std::size_t i = copy.appliedCount; i < copy.clipCount; ++i) {
        const PendingClip& clip = clips_[i];
        painter_.setWorldTransform(clip.transform);
        const auto& elements = clip.path.elements();
        if (elements.size() == 1 && elements.front().kind == Path::Kind::Rectangle) {
            const Rect& r = elements.front().rect;
            const QRectF rect(r.minX(), r.minY(), r.size.width, r.size.height);
            painter_.setClipRect(rect, Qt::IntersectClip);
            // Under rotation the mapped rectangle is the bounding box of the clip, so clipBounds
            // may be larger than the true clip. Normalizing turns a negative width or height into
            // a positive extent before the intersection.
            copy.clipBounds &= clip.transform.mapRect(rect.normalized());
        } else {
            const QPainterPath path = toQPainterPath(clip.path);
            painter_.setClipPath(path, Qt::IntersectClip);
            // The control points enclose every curve of the path, so this box may be loose but
            // does not cut into the clip.
            copy.clipBounds &= clip.transform.mapRect(path.controlPointRect());
        }
    }
    // The loop left the painter with a clip's transform; the drawing that follows needs the
    // current one.
    painter_.setWorldTransform(current);
    copy.appliedCount = copy.clipCount;
}

double QPainterCanvas::opacity() const {
    return painter_.opacity();
}

void QPainterCanvas::setOpacity(double opacity) {
    painter_.setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void QPainterCanvas::addBlur(double radius) {
    const double current = copies_.back().blur;
    // Successive Gaussian blurs add their variances, so radii 3 and 4 make 5, not 7. The value
    // belongs to the current saved state and ends with its restore().
    copies_.back().blur = std::sqrt(current * current + radius * radius);
}

void QPainterCanvas::fill(const Path& path, const Paint& paint) {
    // Returns before the clips are applied; they stay pending for the next visible drawing.
    if (painter_.opacity() <= 0) {
        return;
    }
    applyPendingClips();
    const QPainterPath qpath = toQPainterPath(path);
    if (copies_.back().blur > 0) {
        // With no pen, drawBlurred() fills the path; stroke() passes a pen and an empty brush
        // instead.
        drawBlurred(qpath, toQBrush(paint), nullptr);
        return;
    }
    painter_.fillPath(qpath, toQBrush(paint));
}

void QPainterCanvas::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
    if (painter_.opacity() <= 0) {
        return;
    }
    applyPendingClips();
    const QPainterPath qpath = toQPainterPath(path);
    const QPen pen = toQPen(paint, style);
    if (copies_.back().blur > 0) {
        drawBlurred(qpath, QBrush(), &pen);
        return;
    }
    painter_.strokePath(qpath, pen);
}

void QPainterCanvas::drawImage(const RgbaImage& image, Rect rect) {
    if (image.empty() || painter_.opacity() <= 0) {
        return;
    }
    const QRectF target(rect.minX(), rect.minY(), rect.size.width, rect.size.height);
    // drawImageClipped() divides by the target's size and inverts the transform, so a degenerate
    // case must not reach it. The negated comparison also catches NaN.
    if (!(target.width() > 0 && target.height() > 0) || !painter_.worldTransform().isInvertible()) {
        applyPendingClips();
        painter_.drawImage(target, cachedQImage(image));
        return;
    }
    drawImageClipped(cachedQImage(image), target);
}

void QPainterCanvas::drawPart(const CanvasPart& part, Rect bounds, const std::function<void(Canvas&)>& draw) {
    // A blurred part, or one without a cache that keeps pictures, is drawn in place.
    if (parts_ == nullptr || !(parts_->look().density > 0) || copies_.back().blur > 0) {
        Canvas::drawPart(part, bounds, draw);
        return;
    }
    if (painter_.opacity() <= 0 || !(bounds.size.width > 0 && bounds.size.height > 0)) {
        return;
    }
    const CanvasPartCache::Picture* picture = parts_->find(part);
    if (picture == nullptr) {
        // The picture is made at the cache's density, not at the painter's current scale. The
        // pointer leads into the cache's vector, so it must not be kept past another insert.
        picture = &parts_->insert(part, renderPart(bounds, draw, parts_->look().density));
    }
    // The stored area is relative to the corner of the bounds, so one picture serves the part
    // wherever it is placed later.
    const QRectF target = picture->area.translated(bounds.minX(), bounds.minY());
    if (!painter_.worldTransform().isInvertible()) {
        applyPendingClips();
        painter_.drawImage(target, picture->image);
        return;
    }
    drawImageClipped(picture->image, target);
}

void QPainterCanvas::drawImageClipped(const QImage& image, const QRectF& target) {
    // Must come before clipBounds is read, since applying the pending clips is what narrows it.
    applyPendingClips();
    const QRectF bounds = copies_.back().clipBounds;
    if (bounds.isEmpty()) {
        return;
    }
    // Only the part of the picture within the clip's bounds is drawn: those bounds brought back into the picture's
    // pixels and widened to whole pixels plus two, so that every visible pixel samples exactly the neighbours it
    // would in the whole picture and the edges Qt smooths lie outside the clip. Qt would otherwise fetch and
    // blend the whole picture and throw away what the clip hides.
    const QRectF visible = painter_.worldTransform().inverted().mapRect(bounds.adjusted(-2, -2, 2, 2));
    // Picture pixels per user point: 200 pixels over a target 50 points wide give 4.
    const double toSourceX = image.width() / target.width();
    const double toSourceY = image.height() / target.height();
    // At 4 pixels per point, a visible edge 10.3 points into the target gives 41.2, floored to 41,
    // less two: column 39.
    const QPointF first(std::floor((visible.left() - target.left()) * toSourceX) - 2,
                        std::floor((visible.top() - target.top()) * toSourceY) - 2);
    const QPointF last(std::ceil((visible.right() - target.left()) * toSourceX) + 2,
                       std::ceil((visible.bottom() - target.top()) * toSourceY) + 2);
    // The widened range can run past the picture, so it is cut to the pixels that exist; an empty
    // result means nothing of it is visible.
    const QRectF source = QRectF(first, last) & QRectF(0, 0, image.width(), image.height());
    if (source.isEmpty()) {
        return;
    }
    // Converts the chosen pixels back to points with the same ratios, so scale and position match
    // drawing the whole picture: column 39 at 4 pixels per point starts 9.75 points from the
    // target's left edge.
    painter_.drawImage(QRectF(target.left() + source.left() / toSourceX, target.top() + source.top() / toSourceY,
                              source.width() / toSourceX, source.height() / toSourceY),
                       image, source);
}

void QPainterCanvas::drawBlurred(const QPainterPath& path, const QBrush& brush, const QPen* pen) {
    const QTransform transform = painter_.combinedTransform();
    // The blur radius in device pixels: user points scaled by the transform's mean scale.
    const double deviceScale = std::sqrt(std::abs(transform.determinant()));
    // The square root of the determinant is the geometric mean of the two scales: scaling by 2 and
    // 8 gives 4, so a blur of 3 points becomes a sigma of 12 pixels.
    const double sigma = copies_.back().blur * deviceScale;

    QRectF userBounds = path.controlPointRect();
    if (pen != nullptr) {
        // Pads by the full pen width, twice what a straight stroke reaches to either side of its
        // path.
        const double half = pen->widthF();
        userBounds.adjust(-half, -half, half, half);
    }
    // Room for the blur to fade out: almost all of a Gaussian lies within three sigma, so sigma 4
    // adds 13 pixels on each side.
    const double spread = std::ceil(3 * sigma) + 1;
    QRectF deviceBounds = transform.mapRect(userBounds).adjusted(-spread, -spread, spread, spread);
    if (painter_.device() != nullptr) {
        deviceBounds &= QRectF(0, 0, painter_.device()->width(), painter_.device()->height());
    }
    const QRect layerRect = deviceBounds.toAlignedRect();
    if (layerRect.isEmpty()) {
        return;
    }

    // A wide blur loses nothing by working on a smaller layer: render it at 1/k of the size, blur by sigma/k and
    // scale it back up when compositing.
    const int k = std::clamp(static_cast<int>(sigma / 1.5), 1, 4);
    // Rounds up so that the layer covers the whole rectangle: 101 pixels at k = 4 need 26, which
    // cover 104.
    QImage layer((layerRect.width() + k - 1) / k, (layerRect.height() + k - 1) / k,
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        // Qt applies these from left to right: user points to device pixels, then the shift to the
        // layer's corner, then the reduction by k.
        layerPainter.setTransform(transform * QTransform::fromTranslate(-layerRect.x(), -layerRect.y()) *
                                  QTransform::fromScale(1.0 / k, 1.0 / k));
        if (pen != nullptr) {
            layerPainter.strokePath(path, *pen);
        } else {
            layerPainter.fillPath(path, brush);
        }
    }
    gaussianBlur(layer, sigma / k);

    painter_.save();
    // The layer is already in device pixels, so the transform must not act on it again. The
    // painter's clip and opacity remain in force and are applied here, once, to the blurred
    // result.
    painter_.resetTransform();
    if (k == 1) {
        painter_.drawImage(layerRect.topLeft(), layer);
    } else {
        // Uses the layer's size times k, not the size of layerRect, so that rounding up does not
        // alter the scale: 26 layer pixels cover exactly 104.
        painter_.drawImage(QRectF(layerRect.x(), layerRect.y(), layer.width() * k, layer.height() * k), layer);
    }
    painter_.restore();
}

QPainterPath QPainterCanvas::toQPainterPath(const Path& path) {
    QPainterPath result;
    // QPainterPath defaults to the odd-even rule, which would leave holes where shapes of the same
    // direction overlap.
    result.setFillRule(Qt::WindingFill);
    for (const Path::Element& e : path.elements()) {
        switch (e.kind) {
        case Path::Kind::MoveTo:
            result.moveTo(e.point.x, e.point.y);
            break;
        case Path::Kind::LineTo:
            result.lineTo(e.point.x, e.point.y);
            break;
        case Path::Kind::QuadTo:
            result.quadTo(e.control.x, e.control.y, e.point.x, e.point.y);
            break;
        case Path::Kind::Close:
            result.closeSubpath();
            break;
        case Path::Kind::Ellipse:
            result.addEllipse(QRectF(e.rect.minX(), e.rect.minY(), e.rect.size.width, e.rect.size.height));
            break;
        case Path::Kind::Rectangle:
            result.addRect(QRectF(e.rect.minX(), e.rect.minY(), e.rect.size.width, e.rect.size.height));
            break;
        case Path::Kind::RoundedRectangle:
            addContinuousRoundedRect(result, e.rect, e.radius);
            break;
        }
    }
    return result;
}

} // namespace dorvo
