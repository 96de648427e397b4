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

    QPainter& painter_;
    // Blur radius (user points) of each open copy; the last entry is the current one.
    std::vector<double> blurs_;
};

} // namespace dorvo
