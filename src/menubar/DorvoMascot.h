// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoRig.h"
#include "mascot/qt/CanvasPartCache.h"
#include "platform/Subscription.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace dorvo {

class DorvoAnimator;

// The animated mascot: the 156 × 156 drawing, redrawn up to 60 times a second while the animator says the
// mascot is moving (`enabled`, the popover open, motion not reduced) and the view is shown, less often while his
// pose holds (the frames follow his motion); otherwise one still frame that changes only when the animator does.
// Each frame is drawn offscreen at the screen's pixel density into a reused image, from pictures of the figure's
// fixed parts kept while the look, the density and the desktop's appearance stay, then copied to the screen; only
// the drawn square is repainted. Frames are sampled at the animator's clock. Reads as one image named "Dorvo is on
// the clock" (at work) or "Dorvo is on smoko". Main thread only.
class DorvoMascot : public QWidget {
    Q_OBJECT
public:
    DorvoMascot(std::shared_ptr<DorvoAnimator> animator, bool enabled, QWidget* parent = nullptr);
    ~DorvoMascot() override;

    // Paints its palette's window colour under the drawing itself (as the panel it sits on does), so that the widgets
    // beneath it are not repainted with every frame. Off by default: the view is then transparent around the mascot.
    void setPaintsBackground(bool paints);
    bool paintsBackground() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

    // Scales the drawing about the view's centre (the panel uses 0.92); it never grows past the view.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    // Whether the frame timer runs.
    bool animating() const { return timer_.isActive(); }
    // How many frames were drawn offscreen so far.
    int framesDrawn() const { return framesDrawn_; }
    // The side of the drawn square, in device-independent pixels.
    qreal drawnSide() const;
    // The drawn square in the view's coordinates, widened to whole pixels: all a frame repaints.
    QRect drawnRect() const;
    // The wait before the next frame while animating (milliseconds).
    int frameIntervalForTesting() const { return timer_.interval(); }
    // The pictures of the figure's fixed parts kept between frames.
    const CanvasPartCache& partsForTesting() const { return parts_; }
    // The reused offscreen frame (its size is the drawn side at the density last painted on).
    QSize frameSizeForTesting() const { return frame_.size(); }
    const QImage& frameForTesting() const { return frame_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Follows the animator: label, timer and a fresh frame.
    void evaluate();
    void tick();
    // Repaints the drawn square with a new frame.
    void redraw();

    std::shared_ptr<DorvoAnimator> animator_;
    bool enabled_;
    qreal scale_ = 1.0;
    std::unique_ptr<Subscription> observation_;
    QTimer timer_;
    QImage frame_;
    CanvasPartCache parts_;
    // The picture parts, held while this view lives.
    std::shared_ptr<const DorvoRig> rig_;
    bool stale_ = true;
    int framesDrawn_ = 0;
};

} // namespace dorvo
