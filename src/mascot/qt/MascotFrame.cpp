#include "mascot/qt/MascotFrame.h"

#include "mascot/DorvoDrawing.h"
#include "mascot/qt/QPainterCanvas.h"

#include <QPainter>
#include <cmath>

namespace dorvo {

QImage renderMascotFrame(const DorvoRig& rig, const RigState& state, double clock, bool moving, double scale) {
    const int side = static_cast<int>(std::lround(DorvoDrawing::kDesignSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    {
        QPainterCanvas canvas(painter);
        DorvoDrawing::draw(canvas, Size{static_cast<double>(side), static_cast<double>(side)}, state, clock, moving,
                           rig);
    }
    painter.end();
    return image;
}

} // namespace dorvo
