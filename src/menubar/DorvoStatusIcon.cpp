// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/DorvoStatusIcon.h"

#include "mascot/ResourceFolder.h"
#include "mascot/qt/QtArtwork.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace dorvo {

namespace {

// The system's green and red status colours.
const QColor kRunningGreen = QColor::fromRgb(52, 199, 89);
const QColor kBreakRed = QColor::fromRgb(255, 59, 48);

// The picture is laid out with its origin at the bottom left and y growing upward; QPainter's origin is the
// top left. A rectangle given bottom-up becomes this one top-down.
QRectF fromBottomLeft(qreal x, qreal y, qreal w, qreal h) {
    return QRectF(x, DorvoStatusIcon::height - (y + h), w, h);
}

const QImage& portrait() {
    static const QImage image = readPngFile(QString::fromStdString((resourceFolder() / "Dorvo.png").string()));
    return image;
}

} // namespace

QPixmap DorvoStatusIcon::make(bool running, qreal devicePixelRatio) {
    return make(running, devicePixelRatio, portrait());
}

QPixmap DorvoStatusIcon::make(bool running, qreal devicePixelRatio, const QImage& portrait) {
    if (!(devicePixelRatio > 0)) {
        devicePixelRatio = 1;
    }
    QPixmap pixmap(qRound(width * devicePixelRatio), qRound(height * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!portrait.isNull()) {
        painter.drawImage(fromBottomLeft(0, 0, 22, 22), portrait);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
    painter.drawEllipse(fromBottomLeft(27, 6, 10, 10));
    painter.setBrush(running ? kRunningGreen : kBreakRed);
    painter.drawEllipse(fromBottomLeft(28, 7, 8, 8));
    painter.end();
    return pixmap;
}

QIcon DorvoStatusIcon::icon(bool running, qreal devicePixelRatio) {
    QIcon icon;
    icon.addPixmap(make(running, 1.0));
    if (devicePixelRatio > 1.0) {
        icon.addPixmap(make(running, devicePixelRatio));
    }
    return icon;
}

} // namespace dorvo
