// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/TrayIcons.h"

#include "mascot/ResourceFolder.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace dorvo::TrayIcons {

namespace {

// The head is laid out on a 22-unit square, y downward: the shapes of resources/artwork/Dorvo.svg.
constexpr qreal kDesign = 22.0;

// The system's green and red status colours, as on the panel.
const QColor kWorkingGreen = QColor::fromRgb(52, 199, 89);
const QColor kBreakRed = QColor::fromRgb(255, 59, 48);
const QColor kOutline = QColor::fromRgb(0x23, 0x1f, 0x20);

const QString kAppId = QStringLiteral("app.dorvo.Dorvo");

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

QPainterPath shirt() {
    QPainterPath path(QPointF(4.2, 19.6));
    path.quadTo(11, 22.4, 17.8, 19.6);
    path.lineTo(16.6, 16);
    path.lineTo(5.4, 16);
    path.closeSubpath();
    return path;
}

QPainterPath nose() {
    QPainterPath path(QPointF(10, 12.8));
    path.cubicTo(10, 11.3, 10.8, 10.9, 12, 10.9);
    path.cubicTo(13.2, 10.9, 14, 11.3, 14, 12.8);
    path.cubicTo(14, 14.1, 13.1, 14.6, 12, 14.6);
    path.cubicTo(10.9, 14.6, 10, 14.1, 10, 12.8);
    path.closeSubpath();
    return path;
}

QPainterPath mouth() {
    QPainterPath path(QPointF(10.2, 16));
    path.quadTo(12, 17.4, 14, 15.8);
    return path;
}

// Units per pixel at `size` pixels.
qreal unitsPerPixel(int size) {
    return kDesign / size;
}

// The eyes at `size` pixels, no smaller than `minimumPixels` across, so that they never fade into the face; below
// 32 pixels each is centred on a pixel, which it then covers whole.
QPainterPath eyes(int size, qreal minimumPixels) {
    const qreal pixel = unitsPerPixel(size);
    qreal rx = std::max(0.95, minimumPixels * pixel / 2);
    qreal ry = std::max(1.15, minimumPixels * pixel / 2);
    auto place = [&](qreal units) { return size < 32 ? (std::floor(units / pixel) + 0.5) * pixel : units; };
    return ellipse(place(8), place(10.8), rx, ry).united(ellipse(place(14.4), place(10.6), rx, ry));
}

QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawColourHead(QPainter& painter, int size) {
    const qreal pixel = unitsPerPixel(size);
    // Outlines at least a pixel wide: thinner ones blur into the fill at tray sizes.
    const qreal outline = std::max(0.7, pixel);
    painter.save();
    painter.scale(size / kDesign, size / kDesign);
    QPen pen(kOutline, outline);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);

    for (qreal cx : {4.6, 17.4}) {
        painter.setPen(pen);
        painter.setBrush(QColor(0x96, 0x91, 0x94));
        painter.drawPath(circle(cx, 7, 3.9));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xef, 0xe7, 0xea));
        painter.drawPath(circle(cx, 7.2, 2.2));
    }
    painter.setPen(pen);
    painter.setBrush(QColor(0xe3, 0xad, 0x1f));
    painter.drawPath(shirt());
    painter.setBrush(QColor(0x9c, 0x97, 0x9a));
    painter.drawPath(ellipse(11, 12, 7.6, 7.2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xcd, 0xc7, 0xca));
    painter.drawPath(ellipse(12, 15, 3.8, 2.8));
    painter.setBrush(kOutline);
    painter.drawPath(eyes(size, 1.5));
    painter.setBrush(QColor(0x2e, 0x29, 0x2b));
    painter.drawPath(nose());
    // The mouth is a detail that only reads from 32 pixels up.
    if (size >= 32) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mouth());
    }
    painter.restore();
}

// Boolean operations on paths turn curves into lines at a fixed tolerance: they run on the shapes enlarged this
// many times, so that the lines are far below a pixel once the result is shrunk back.
constexpr qreal kFine = 64.0;

QPainterPath fine(const QPainterPath& path) {
    return QTransform::fromScale(kFine, kFine).map(path);
}

QRectF fine(const QRectF& rect) {
    return QRectF(rect.topLeft() * kFine, rect.size() * kFine);
}

// The head's one-colour shape in units × kFine: the silhouette (ears, face, shirt, with their outlines) less the
// inner ears, the eyes and the nose.
QPainterPath symbolicHead(int size) {
    const qreal pixel = unitsPerPixel(size);
    QPainterPath face = fine(ellipse(11, 12, 7.95, 7.55));
    QPainterPath shape =
        fine(circle(4.6, 7, 4.25)).united(fine(circle(17.4, 7, 4.25))).united(face).united(fine(shirt()));
    // The inner ears stop short of the face by the outline's width, so the face keeps its edge.
    QPainterPath faceEdge = fine(ellipse(11, 12, 7.6 + std::max(0.8, 1.2 * pixel), 7.2 + std::max(0.8, 1.2 * pixel)));
    QPainterPath innerEars = fine(circle(4.6, 7.2, 2.2)).united(fine(circle(17.4, 7.2, 2.2))).subtracted(faceEdge);
    // Holes narrower than about a pixel and a half close up when drawn small.
    QPainterPath holes = innerEars.united(fine(eyes(size, 1.6))).united(fine(nose()));
    return shape.subtracted(holes);
}

// The cleared circle around the badge, in pixels × kFine.
QPainterPath symbolicBadgeCutout(const Badge& b) {
    QPainterPath path;
    path.addEllipse(fine(QRectF(b.rect).adjusted(-b.gap, -b.gap, b.gap, b.gap)));
    return path;
}

// The badge itself, in pixels × kFine.
QPainterPath symbolicBadgeMark(const Badge& b, bool running) {
    QPainterPath path;
    path.addEllipse(fine(QRectF(b.rect)));
    if (!running) {
        QPainterPath hole;
        hole.addEllipse(fine(QRectF(b.rect).adjusted(b.ring, b.ring, -b.ring, -b.ring)));
        path = path.subtracted(hole);
    }
    return path;
}

// The head at `size` less the cleared circle around the badge, in pixels × kFine: the costly part of the
// one-colour picture, the same for both states.
QPainterPath symbolicBase(int size) {
    QPainterPath head = QTransform::fromScale(size / kDesign, size / kDesign).map(symbolicHead(size));
    return head.subtracted(symbolicBadgeCutout(badge(size)));
}

// The one-colour picture as one path, in pixels of a picture of `size`, from symbolicBase(size).
QPainterPath symbolicShape(bool running, int size, const QPainterPath& base) {
    QPainterPath shape = base.united(symbolicBadgeMark(badge(size), running));
    return QTransform::fromScale(1 / kFine, 1 / kFine).map(shape);
}

// The one-colour picture of `size` pixels filled from its shape.
QImage symbolicPicture(const QPainterPath& shape, int size) {
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QRgb(symbolicRgb)));
    painter.drawPath(shape);
    painter.end();
    return image;
}

QString svgNumber(qreal value) {
    QString text = QString::number(value, 'f', 3);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.')))) {
        text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString svgPathData(const QPainterPath& path) {
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        auto point = [](const QPainterPath::Element& p) { return svgNumber(p.x) + QLatin1Char(' ') + svgNumber(p.y); };
        switch (e.type) {
        case QPainterPath::MoveToElement:
            data += QStringLiteral("M") + point(e);
            break;
        case QPainterPath::LineToElement:
            data += QStringLiteral("L") + point(e);
            break;
        case QPainterPath::CurveToElement:
            data += QStringLiteral("C") + point(e) + QLatin1Char(' ') + point(path.elementAt(i + 1)) +
                    QLatin1Char(' ') + point(path.elementAt(i + 2));
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return data;
}

// The scalable one-colour picture: the shape drawn at kSvgSize pixels, on a canvas of that size.
constexpr int kSvgSize = 16;
static_assert(sizes.front() == kSvgSize, "the scalable picture is written beside the pictures of its size");

QByteArray svgOf(const QPainterPath& shape) {
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                                 "viewBox=\"0 0 16 16\">\n"
                                 "  <path fill=\"#%1\" fill-rule=\"%2\" d=\"%3\"/>\n"
                                 "</svg>\n")
                      .arg(QString::number(symbolicRgb, 16),
                           shape.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero"),
                           svgPathData(shape));
    return svg.toUtf8();
}

bool writeFile(const QString& file, const QByteArray& contents) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    out.write(contents);
    return out.commit();
}

bool writePng(const QString& file, const QImage& image) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    return image.save(&out, "PNG") && out.commit();
}

QByteArray indexTheme() {
    QByteArray directories;
    QByteArray sections;
    for (int size : sizes) {
        QByteArray folder = QByteArray::number(size) + 'x' + QByteArray::number(size) + "/status";
        directories += folder + ',';
        sections += "\n[" + folder + "]\nSize=" + QByteArray::number(size) + "\nContext=Status\nType=Fixed\n";
    }
    directories += "scalable/status";
    sections += "\n[scalable/status]\nSize=16\nMinSize=8\nMaxSize=512\nContext=Status\nType=Scalable\n";
    return "[Icon Theme]\nName=Hicolor\nComment=Dorvo's tray pictures\nDirectories=" + directories + '\n' + sections;
}

} // namespace

Badge badge(int size) {
    // Two fifths of the side, on whole pixels in the corner; the ring a pixel wide per 22 pixels.
    int side = qRound(size * 0.4);
    int ring = std::max(1, qRound(size / 22.0));
    int gap = std::max(1, qRound(size / 24.0));
    return Badge{QRect(size - side, size - side, side, side), ring, gap};
}

QImage colour(bool running, int size) {
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawColourHead(painter, size);
    Badge b = badge(size);
    painter.setPen(Qt::NoPen);
    // The dark ring keeps the dot apart from the head and from a light or dark panel alike.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
    painter.drawEllipse(QRectF(b.rect));
    painter.setBrush(running ? kWorkingGreen : kBreakRed);
    painter.drawEllipse(QRectF(b.rect).adjusted(b.ring, b.ring, -b.ring, -b.ring));
    painter.end();
    return image;
}

QImage symbolic(bool running, int size) {
    return symbolicPicture(symbolicShape(running, size, symbolicBase(size)), size);
}

QByteArray symbolicSvg(bool running) {
    return svgOf(symbolicShape(running, kSvgSize, symbolicBase(kSvgSize)));
}

QIcon icon(bool running) {
    QIcon icon;
    for (int size : sizes) {
        icon.addPixmap(QPixmap::fromImage(colour(running, size)));
    }
    return icon;
}

QString iconName(bool running) {
    return kAppId + (running ? QStringLiteral("-working") : QStringLiteral("-break"));
}

QString symbolicIconName(bool running) {
    return iconName(running) + QStringLiteral("-symbolic");
}

bool prefersSymbolic(const QString& currentDesktop) {
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(desktops.begin(), desktops.end(), [](const QString& desktop) {
        return desktop.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0;
    });
}

QString itemIconName(bool running, const QString& currentDesktop) {
    return prefersSymbolic(currentDesktop) ? symbolicIconName(running) : iconName(running);
}

bool writeTheme(const QString& folder) {
    QDir root(folder + QStringLiteral("/hicolor"));
    bool written = root.mkpath(QStringLiteral("scalable/status"));
    for (int size : sizes) {
        QString sub = QStringLiteral("%1x%1/status").arg(size);
        written = root.mkpath(sub) && written;
        // The one-colour head takes most of the drawing: made once for both states.
        const QPainterPath base = symbolicBase(size);
        for (bool running : {true, false}) {
            written = writePng(root.filePath(sub + QLatin1Char('/') + iconName(running) + QStringLiteral(".png")),
                               colour(running, size)) &&
                      written;
            const QPainterPath shape = symbolicShape(running, size, base);
            written =
                writePng(root.filePath(sub + QLatin1Char('/') + symbolicIconName(running) + QStringLiteral(".png")),
                         symbolicPicture(shape, size)) &&
                written;
            if (size == kSvgSize) {
                written = writeFile(root.filePath(QStringLiteral("scalable/status/") + symbolicIconName(running) +
                                                  QStringLiteral(".svg")),
                                    svgOf(shape)) &&
                          written;
            }
        }
    }
    // Written last: a folder with an index names a complete theme.
    return writeFile(root.filePath(QStringLiteral("index.theme")), indexTheme()) && written;
}

QString themeFolder() {
    QString installed = QString::fromStdString((resourceFolder() / "icons").string());
    QFile index(installed + QStringLiteral("/hicolor/index.theme"));
    if (index.open(QIODevice::ReadOnly) && index.readLine().trimmed() == "[Icon Theme]") {
        return installed;
    }
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    // The pictures are the program's own drawing: a theme an earlier start of this same program wrote is kept,
    // so that a start from a build folder draws and writes them once, not at every launch.
    QFileInfo program(QCoreApplication::applicationFilePath());
    QByteArray stamp = program.absoluteFilePath().toUtf8() + ' ' + QByteArray::number(program.size()) + ' ' +
                       QByteArray::number(program.lastModified().toMSecsSinceEpoch());
    return writtenTheme(runtime + QLatin1Char('/') + kAppId + QStringLiteral("/icons"), stamp);
}

QString writtenTheme(const QString& folder, const QByteArray& stamp) {
    const QString stampFile = folder + QStringLiteral("/program");
    QFile written(stampFile);
    if (written.open(QIODevice::ReadOnly) && written.readAll() == stamp &&
        QFile::exists(folder + QStringLiteral("/hicolor/index.theme"))) {
        return folder;
    }
    written.close();
    // The stamp goes last, and only after a complete theme: a theme cut short is written again next time.
    QFile::remove(stampFile);
    return writeTheme(folder) && writeFile(stampFile, stamp) ? folder : QString();
}

} // namespace dorvo::TrayIcons
