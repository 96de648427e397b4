// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PanelSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace dorvo {

namespace {

// Symbols are drawn on a 24 × 24 grid; the painter is scaled to the box.
constexpr qreal kGrid = 24;

// The outline mirrors around x = 12, with sides at 4 and 20. Both shield symbols draw it, so a
// change here moves the frame around the check mark and the lock alike.
QPainterPath shieldPath() {
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(20, 5.5);
    path.lineTo(20, 11);
    path.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
    path.cubicTo(7.5, 19.8, 4, 16, 4, 11);
    path.lineTo(4, 5.5);
    path.closeSubpath();
    return path;
}

void drawPower(QPainter& p) {
    p.drawArc(QRectF(4, 4.5, 16, 16), 120 * 16, -240 * 16);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 11.5));
}

void drawTimer(QPainter& p) {
    p.drawEllipse(QPointF(12, 13.5), 8, 8);
    p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
    p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
    // The stem ends at y = 5.5, exactly the top of the dial (13.5 - 8), so the two join.
    p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
}

void drawCursorMotion(QPainter& p, const QColor& color) {
    QPainterPath arrow;
    arrow.moveTo(11, 4);
    arrow.lineTo(21, 13.5);
    arrow.lineTo(16.2, 14.2);
    arrow.lineTo(18.8, 19.8);
    arrow.lineTo(16.6, 20.8);
    arrow.lineTo(14, 15.2);
    arrow.lineTo(11, 18.5);
    arrow.closeSubpath();
    p.save();
    // The arrow is filled and also stroked with the current pen, so it grows slightly with the
    // line weight and gets rounded corners.
    p.setBrush(color);
    p.drawPath(arrow);
    p.restore();
    p.drawLine(QPointF(2.5, 8), QPointF(7.5, 8));
    p.drawLine(QPointF(4, 12.5), QPointF(8, 12.5));
    p.drawLine(QPointF(2.5, 17), QPointF(7.5, 17));
}

void drawClock(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawPolyline(QPolygonF({QPointF(12, 6.5), QPointF(12, 12), QPointF(15.5, 14.5)}));
}

// Fills without an outline, so the weight has no effect on these shapes. Restoring the painter
// gives the caller its pen back for further strokes.
void drawFilled(QPainter& p, const QColor& color, const QPainterPath& path) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

} // namespace

// Fits the grid into the largest centred square. A 20 × 12 box gives a side of 12, moved 4 px
// right, and a scale of 0.5. An empty box draws nothing, and the painter's state is restored at
// the end.
void drawPanelSymbol(QPainter& painter, PanelSymbol symbol, const QRectF& box, const QColor& color, qreal weight) {
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Translation comes before scaling, so this offset is in the box's own units and not in grid
    // units.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    // The pen is scaled with the grid: at a side of 12, a regular line is 1.9 × 0.5 = 0.95 px
    // wide.
    QPen pen(color, 1.9 * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // There is no default case, so an enumerator without a case of its own draws nothing.
    switch (symbol) {
    case PanelSymbol::Power:
        drawPower(painter);
        break;
    case PanelSymbol::Timer:
        drawTimer(painter);
        break;
    case PanelSymbol::CursorMotion:
        drawCursorMotion(painter, color);
        break;
    case PanelSymbol::Clock:
        drawClock(painter);
        break;
    case PanelSymbol::ChevronUp:
        painter.drawPolyline(QPolygonF({QPointF(5, 15.5), QPointF(12, 8.5), QPointF(19, 15.5)}));
        break;
    case PanelSymbol::ChevronDown:
        painter.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(12, 15.5), QPointF(19, 8.5)}));
        break;
    case PanelSymbol::Play: {
        QPainterPath path;
        path.moveTo(6.5, 3.5);
        path.lineTo(20, 12);
        path.lineTo(6.5, 20.5);
        path.closeSubpath();
        drawFilled(painter, color, path);
        break;
    }
    case PanelSymbol::Pause: {
        QPainterPath path;
        // The bars cover x from 5.5 to 10 and from 14 to 18.5, which is symmetric around 12.
        path.addRoundedRect(QRectF(5.5, 3.5, 4.5, 17), 1.2, 1.2);
        path.addRoundedRect(QRectF(14, 3.5, 4.5, 17), 1.2, 1.2);
        drawFilled(painter, color, path);
        break;
    }
    case PanelSymbol::XMark:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case PanelSymbol::ShieldCheck:
        painter.drawPath(shieldPath());
        painter.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    case PanelSymbol::ShieldLock: {
        painter.drawPath(shieldPath());
        QPainterPath body;
        body.addRoundedRect(QRectF(8.5, 11, 7, 5.5), 1, 1);
        drawFilled(painter, color, body);
        QPen thin = pen;
        thin.setWidthF(1.5 * weight);
        // Set after drawFilled(), which leaves the outer pen in place. Nothing later in this case
        // resets it; the final restore() does.
        painter.setPen(thin);
        // The upper half of an ellipse, in sixteenths of a degree. Its ends lie at y = 10.75, just
        // above the lock body's top edge at 11, and the width of the stroke closes the gap.
        painter.drawArc(QRectF(9.8, 7.5, 4.4, 6.5), 0, 180 * 16);
        break;
    }
    }
    painter.restore();
}

} // namespace dorvo
