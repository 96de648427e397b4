#pragma once

#include "mascot/Canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <vector>

namespace dorvo {

// A Canvas painted with QPainter (raster, e.g. into a QImage). Blurred drawings are rendered into a layer of their
// own, blurred with a separable approximation of a Gaussian and composited with the copy's opacity and clip.
// The painter must stay active for the canvas's lifetime; the canvas leaves the painter's state as it found it.
class QPainterCanvas final : public Canvas {
public:
    explicit QPainterCanvas(QPainter& painter);
    ~QPainterCanvas() override;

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

    // The Qt form of a canvas path (non-zero winding).
    static QPainterPath toQPainterPath(const Path& path);

private:
    // Draws `paint` into a blurred layer composited at the painter's current opacity and clip.
    void drawBlurred(const QPainterPath& path, const QBrush& brush, const QPen* pen);
    // Hands the clips asked for since the last drawing to the painter. Clipping is deferred until something is
    // drawn because Qt rasterises every clip that is not an upright rectangle, and copies often clip and then
    // draw nothing (a face overlay at opacity 0).
    void applyPendingClips();

    struct PendingClip {
        Path path;
        QTransform transform;
    };

    QPainter& painter_;
    // Blur radius (user points) of each open copy; the last entry is the current one.
    std::vector<double> blurs_;
    // Clips of the current copy not yet given to the painter, with the transform each was made under.
    std::vector<PendingClip> pendingClips_;
};

} // namespace dorvo
