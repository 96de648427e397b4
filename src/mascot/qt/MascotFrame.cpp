// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/MascotFrame.h"

#include "mascot/DorvoDrawing.h"
#include "mascot/qt/QPainterCanvas.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <functional>

namespace dorvo {

namespace {

// Qt's raster engine cuts every image, gradient and texture fill of more than about a hundred spans into pieces, hands
// them to its global thread pool and waits for them, unless it already runs on one of that pool's threads. A mascot
// frame makes dozens of such fills, each too small to gain from a second core, so the hand-offs (two context switches
// each) cost more than the fills themselves. Drawing the whole frame as one task of that pool, while the caller
// waits as Qt itself does for its pieces, makes that one hand-off per frame.
void runOnPoolThread(const std::function<void()>& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore done;
    pool->start([&work, &done] {
        work();
        done.release();
    });
    done.acquire();
}

// The rig's pictures hold two pixels per design point (the body is 198 pixels wide for 99 points).
constexpr double kPictureDensity = 2;

} // namespace

void paintMascotFrame(QImage& image, const DorvoRig& rig, const RigState& state, double clock, bool moving,
                      CanvasPartCache* parts) {
    if (image.isNull()) {
        return;
    }
    CanvasPartCache once;
    CanvasPartCache& cache = parts != nullptr ? *parts : once;
    // The parts are drawn in design points scaled to the image, and kept at least at the density of the pictures
    // they are cut from: placing them then samples those pixels once, as drawing the pictures themselves does.
    cache.prepare(rig.parts.empty() ? 0 : rig.parts.front().identity(),
                  std::max(image.width() / DorvoDrawing::kDesignSize, kPictureDensity));
    runOnPoolThread([&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        {
            QPainterCanvas canvas(painter, &cache);
            DorvoDrawing::draw(canvas, Size{static_cast<double>(image.width()), static_cast<double>(image.height())},
                               state, clock, moving, rig);
        }
        painter.end();
    });
}

QImage renderMascotFrame(const DorvoRig& rig, const RigState& state, double clock, bool moving, double scale) {
    const int side = static_cast<int>(std::lround(DorvoDrawing::kDesignSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    paintMascotFrame(image, rig, state, clock, moving);
    return image;
}

} // namespace dorvo
