// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DorvoMascot.h"

#include "mascot/DorvoAnimator.h"
#include "mascot/DorvoDrawing.h"
#include "mascot/FramePacing.h"
#include "mascot/qt/MascotFrame.h"
#include "mascot/qt/QtArtwork.h"
#include "menubar/PanelDecor.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

// A frame's wait in whole milliseconds (60 frames a second wait 16 ms, as Qt's own animations do).
int milliseconds(double seconds) {
    return std::max(1, static_cast<int>(seconds * 1000));
}

} // namespace

DorvoMascot::DorvoMascot(std::shared_ptr<DorvoAnimator> animator, bool enabled, QWidget* parent)
    : QWidget(parent), animator_(std::move(animator)), enabled_(enabled) {
    // The mascot's pictures come from the program's resources; this has no effect once they are loaded.
    installQtArtwork();
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DorvoMascot::tick);
    observation_ = animator_->subscribe([this] { evaluate(); });
    evaluate();
}

DorvoMascot::~DorvoMascot() {
    observation_.reset();
}

void DorvoMascot::setPaintsBackground(bool paints) {
    setAttribute(Qt::WA_OpaquePaintEvent, paints);
    update();
}

void DorvoMascot::setScale(qreal scale) {
    scale_ = std::max(0.0, scale);
    stale_ = true;
    // The square may have shrunk: the whole view is repainted once.
    update();
}

QSize DorvoMascot::sizeHint() const {
    const int side = static_cast<int>(std::ceil(DorvoDrawing::kDesignSize * scale_));
    return {side, side};
}

qreal DorvoMascot::drawnSide() const {
    return std::min({DorvoDrawing::kDesignSize * scale_, static_cast<double>(width()), static_cast<double>(height())});
}

QRect DorvoMascot::drawnRect() const {
    const qreal side = drawnSide();
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side).toAlignedRect();
}

void DorvoMascot::evaluate() {
    setAccessibleName(animator_->pose() == DorvoPose::Working ? QStringLiteral("Dorvo is on the clock")
                                                              : QStringLiteral("Dorvo is on smoko"));
    const Date now = animator_->now();
    if (animator_->frame(now, enabled_).moving && isVisible()) {
        if (!timer_.isActive()) {
            timer_.start(milliseconds(FramePacing::interval(*animator_, now)));
        }
    } else {
        timer_.stop();
    }
    redraw();
}

void DorvoMascot::tick() {
    // Motion can stop without a change of the animator (the desktop asked for reduced motion): the still frame
    // is drawn once more and the timer rests. While it moves, the next frame comes as soon as the motion asks.
    const Date now = animator_->now();
    if (!animator_->frame(now, enabled_).moving) {
        timer_.stop();
    } else if (const int wait = milliseconds(FramePacing::interval(*animator_, now)); wait != timer_.interval()) {
        timer_.start(wait);
    }
    redraw();
}

void DorvoMascot::redraw() {
    stale_ = true;
    update(drawnRect());
}

void DorvoMascot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    evaluate();
}

void DorvoMascot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void DorvoMascot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new frame, from pictures made for the new appearance.
    if (event->type() == QEvent::PaletteChange) {
        redraw();
    }
}

void DorvoMascot::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (paintsBackground()) {
        painter.fillRect(event->rect(), palette().window());
    }
    const qreal side = drawnSide();
    if (side <= 0) {
        return;
    }
    // The density of what is painted on: the screen's, or that of an image the view is rendered into.
    const QPaintDevice* target = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal density = target != nullptr ? target->devicePixelRatioF() : devicePixelRatioF();
    const int pixels = static_cast<int>(std::lround(side * density));
    if (stale_ || frame_.width() != pixels) {
        if (frame_.width() != pixels) {
            frame_ = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        }
        const DorvoFrame frame = animator_->frame(animator_->now(), enabled_);
        if (!rig_) {
            rig_ = DorvoRig::shared();
        }
        parts_.setDark(PanelColors::isDark(palette()));
        paintMascotFrame(frame_, *rig_, frame.state, frame.clock, frame.moving, &parts_);
        stale_ = false;
        ++framesDrawn_;
    }
    // Pixel for pixel, at whole device pixels: a plain copy, no resampling.
    const QPointF corner(std::round((width() - side) / 2 * density) / density,
                         std::round((height() - side) / 2 * density) / density);
    painter.drawImage(QRectF(corner, QSizeF(frame_.width(), frame_.height()) / density), frame_);
}

} // namespace dorvo
