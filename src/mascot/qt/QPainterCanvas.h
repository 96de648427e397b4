// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/Canvas.h"
#include "mascot/qt/CanvasPartCache.h"

#include <QPainter>
#include <QPainterPath>
#include <vector>

namespace dorvo {

// A Canvas painted with QPainter (raster, e.g. into a QImage). Blurred drawings are rendered into a layer of their
// own, blurred with a separable approximation of a Gaussian and composited with the copy's opacity and clip.
// Fixed parts are rendered once into pictures kept in `parts` (at its density) and placed by the transform of each
// later frame; without a cache, or with one that keeps nothing, they are drawn in place.
// The painter must stay active for the canvas's lifetime; the canvas leaves the painter's state as it found it.
class QPainterCanvas final : public Canvas {
public:
    explicit QPainterCanvas(QPainter& painter, CanvasPartCache* parts = nullptr);
    ~QPainterCanvas() override;

    // Drops the converted pictures kept across frames (while nothing is drawn, they only take memory).
    static void releaseCachedImages();

    void save() override;
    void restore() override;

    void scale(double sx, double sy) override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void concatenate(const AffineTransform& transform) override;

    void clip(const Path& path) override;

    double opacity() const override;
    void setOpacity(double opacity) override;
    void addBlur(double radius) override;

    void fill(const Path& path, const Paint& paint) override;
    void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override;
    void drawImage(const RgbaImage& image, Rect rect) override;
    void drawPart(const CanvasPart& part, Rect bounds, const std::function<void(Canvas&)>& draw) override;

    // The Qt form of a canvas path (non-zero winding).
    static QPainterPath toQPainterPath(const Path& path);

private:
    struct PendingClip {
        Path path;
        QTransform transform;
    };

    // Draws `paint` into a blurred layer composited at the painter's current opacity and clip.
    void drawBlurred(const QPainterPath& path, const QBrush& brush, const QPen* pen);
    // Hands the clips the painter does not hold yet to it. Clipping is deferred until something is drawn (in the
    // copy or a copy made from it) because Qt rasterises every clip that is not an upright rectangle, and copies
    // often clip and then draw nothing (a face overlay at opacity 0).
    void applyPendingClips();
    // Draws `image` into `target` (user points, a positive size, an invertible transform) under the clips.
    void drawImageClipped(const QImage& image, const QRectF& target);

    // What the canvas keeps for each open copy beside the painter's own state.
    struct CopyState {
        // The blur radius in user points.
        double blur = 0;
        // Device-pixel bounds of the clips the painter holds.
        QRectF clipBounds;
        // How many entries of clips_ belong to this copy and the copies it was made from.
        std::size_t clipCount = 0;
        // How many of those the painter holds; the rest wait for something to be drawn.
        std::size_t appliedCount = 0;
    };

    QPainter& painter_;
    CanvasPartCache* parts_;
    // One entry per open copy; the last one is the current copy.
    std::vector<CopyState> copies_;
    // The clips of the open copies, oldest first, each with the transform it was made under.
    std::vector<PendingClip> clips_;
};

} // namespace dorvo
