// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DorvoMascot.h"

#include "mascot/DorvoAnimator.h"
#include "mascot/DorvoDrawing.h"
#include "mascot/qt/MascotFrame.h"
#include "mascot/qt/QtArtwork.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

constexpr int kFrameMilliseconds = 1000 / 60;

} // namespace

DorvoMascot::DorvoMascot(std::shared_ptr<DorvoAnimator> animator, bool enabled, QWidget* parent)
    : QWidget(parent), animator_(std::move(animator)), enabled_(enabled) {
    // The mascot's pictures come from the program's resources; this has no effect once they are loaded.
    installQtArtwork();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &DorvoMascot::tick);
    observation_ = animator_->subscribe([this] { evaluate(); });
    evaluate();
}

DorvoMascot::~DorvoMascot() {
    observation_.reset();
}

void DorvoMascot::setScale(qreal scale) {
    scale_ = std::max(0.0, scale);
    stale_ = true;
    update();
}

QSize DorvoMascot::sizeHint() const {
    const int side = static_cast<int>(std::ceil(DorvoDrawing::kDesignSize * scale_));
    return {side, side};
}

qreal DorvoMascot::drawnSide() const {
    return std::min({DorvoDrawing::kDesignSize * scale_, static_cast<double>(width()), static_cast<double>(height())});
}

void DorvoMascot::evaluate() {
    setAccessibleName(animator_->pose() == DorvoPose::Working ? QStringLiteral("Dorvo is on the clock")
                                                              : QStringLiteral("Dorvo is on smoko"));
    const bool moving = animator_->frame(animator_->now(), enabled_).moving;
    if (moving && isVisible()) {
        if (!timer_.isActive()) {
            timer_.start();
        }
    } else {
        timer_.stop();
    }
    stale_ = true;
    update();
}

void DorvoMascot::tick() {
    // Motion can stop without a change of the animator (the desktop asked for reduced motion): the still frame
    // is drawn once more and the timer rests.
    if (!animator_->frame(animator_->now(), enabled_).moving) {
        timer_.stop();
    }
    stale_ = true;
    update();
}

void DorvoMascot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    evaluate();
}

void DorvoMascot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void DorvoMascot::paintEvent(QPaintEvent*) {
    const qreal side = drawnSide();
    if (side <= 0) {
        return;
    }
    QPainter painter(this);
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
        paintMascotFrame(frame_, *rig_, frame.state, frame.clock, frame.moving);
        stale_ = false;
        ++framesDrawn_;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), frame_);
}

} // namespace dorvo
