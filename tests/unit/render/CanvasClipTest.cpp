// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/QPainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// Checks how QPainterCanvas combines clips with transforms, pictures and nested copies by
// comparing it with plain QPainter. Each case states one scene twice, as canvas steps and as
// painter steps; the two run on equal blank images and may differ by at most 2 in a channel. Both
// sides draw the same generated picture, so a difference points to the drawing. A case changed on
// one side has to be changed on the other, with angles in radians for the canvas and in degrees
// for QPainter.
constexpr int kSide = 120;

QImage blank() {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage paintWithCanvas(const std::function<void(Canvas&)>& steps) {
    QImage image = blank();
    QPainter painter(&image);
    {
        // The canvas has a block of its own so that it is gone before painter.end(): whatever it
        // still does when destroyed finds the painter active.
        QPainterCanvas canvas(painter);
        steps(canvas);
    }
    painter.end();
    return image;
}

// The same picture drawn with QPainter directly: clips set at once, the whole picture drawn.
QImage paintWithQPainter(const std::function<void(QPainter&)>& steps) {
    QImage image = blank();
    QPainter painter(&image);
    // A new QPainter has both hints off. Without them the reference would have hard clip edges and
    // an unsmoothed picture, far outside the tolerance.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    steps(painter);
    painter.end();
    return image;
}

// Gives the largest difference in a single channel, not a sum: red 255 against 250 and alpha 255
// against 252 gives 5. For the premultiplied format used here pixel() returns the values as
// stored, so a faint pixel's colour weighs little. The loops follow a's size, so b must be as
// large.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

int visiblePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// A 40 × 50 picture with detail in every pixel, so that a picture cut short or shifted by one pixel shows.
const RgbaImage& picture() {
    static const RgbaImage image = [] {
        RgbaImage made(40, 50);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Red and green rise to 234 and 245 without wrapping, blue wraps (39 × 49 = 1911
                // gives 119), and alpha steps through 255, 195 and 135 along both axes. No pixel
                // is given an alpha of 0, so a missing row or column leaves a gap that shows.
                made.setPixel(x, y, static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 5),
                              static_cast<std::uint8_t>((x * y) % 256),
                              static_cast<std::uint8_t>(255 - (x + y) % 3 * 60));
            }
        }
        return made;
    }();
    return image;
}

QImage pictureAsQImage() {
    QImage image(40, 50, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 50; ++y) {
        // Each row goes to its own scan line, as QImage sets its own row stride. A line here holds
        // 40 × 4 = 160 bytes, so bytesPerRow() must not exceed that.
        std::copy_n(picture().data() + y * picture().bytesPerRow(), picture().bytesPerRow(), image.scanLine(y));
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The 40 × 50 picture at half size, x from 4 to 24 and y from 2 to 27: at a scale of 2 one picture
// pixel takes one device pixel. Both constants must name the same rectangle.
const Rect kPictureRect = Rect::make(4, 2, 20, 25);
const QRectF kPictureQRect(4, 2, 20, 25);

struct ClippedPictureCase {
    const char* name;
    double scale;
    double degrees;
    // The clip, as a canvas path and as the same shape for QPainter.
    Path clip;
    QPainterPath qclip;
    bool showsSomething = true;
};

QPainterPath ellipsePath(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath rectPath(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

class ClippedPicture : public ::testing::TestWithParam<ClippedPictureCase> {};

// Only the part of a picture within the clip's bounds is drawn; what shows must be what the whole picture shows
// under the same clip, to the pixel (up to rounding), at any scale and rotation.
TEST_P(ClippedPicture, ShowsWhatTheWholePictureShowsUnderTheClip) {
    const ClippedPictureCase c = GetParam();
    const QImage canvas = paintWithCanvas([&](Canvas& canvas) {
        canvas.scale(c.scale, c.scale);
        canvas.translate(10, 6);
        canvas.rotate(c.degrees * M_PI / 180);
        // Set after the transform on both sides, since a clip is read in the coordinates current
        // at that moment. Moved above the rotation, it would cut an upright shape out of a turned
        // picture.
        canvas.clip(c.clip);
        canvas.drawImage(picture(), kPictureRect);
    });
    const QImage reference = paintWithQPainter([&](QPainter& painter) {
        painter.scale(c.scale, c.scale);
        painter.translate(10, 6);
        painter.rotate(c.degrees);
        painter.setClipPath(c.qclip);
        painter.drawImage(kPictureQRect, pictureAsQImage());
    });
    // Looks at the reference, so a case whose clip shows nothing by mistake fails here instead of
    // passing as two blank images.
    EXPECT_EQ(visiblePixels(reference) > 20, c.showsSomething);
    EXPECT_LE(largestDifference(canvas, reference), 2);
}

// The small ellipse lies wholly inside the picture, the second crosses its left and lower edges,
// the lower part starts at y = 15, the upright clip has fractional edges and no rotation, and the
// last starts at 60, clear of the picture. The names become test names, so they must be unique and
// without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Canvas, ClippedPicture,
    ::testing::Values(ClippedPictureCase{"smallEllipse", 2, 7, Path::ellipse(Rect::make(12, 14, 6, 3)),
                                         ellipsePath(QRectF(12, 14, 6, 3))},
                      ClippedPictureCase{"ellipseOverTheEdge", 1.5, -11, Path::ellipse(Rect::make(0, 18, 14, 14)),
                                         ellipsePath(QRectF(0, 18, 14, 14))},
                      ClippedPictureCase{"lowerPart", 2, 4, Path::rectangle(Rect::make(0, 15, 40, 40)),
                                         rectPath(QRectF(0, 15, 40, 40))},
                      ClippedPictureCase{"upright", 1, 0, Path::rectangle(Rect::make(9.5, 3.25, 7, 9)),
                                         rectPath(QRectF(9.5, 3.25, 7, 9))},
                      ClippedPictureCase{"outside", 2, 30, Path::rectangle(Rect::make(60, 60, 5, 5)),
                                         rectPath(QRectF(60, 60, 5, 5)), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct NestedClipCase {
    const char* name;
    std::function<void(Canvas&)> canvasSteps;
    std::function<void(QPainter&)> painterSteps;
};

class NestedClips : public ::testing::TestWithParam<NestedClipCase> {};

// A clip waits for something to be drawn, in its copy or in a copy made from it; either way it applies to every
// drawing of its copy and ends with it.
TEST_P(NestedClips, ClipsBelongToTheirCopy) {
    const NestedClipCase& c = GetParam();
    EXPECT_LE(largestDifference(paintWithCanvas(c.canvasSteps), paintWithQPainter(c.painterSteps)), 2);
}

const Path kLeftHalf = Path::rectangle(Rect::make(0, 0, 30, 60));
const Path kDisc = Path::ellipse(Rect::make(5, 5, 40, 40));
const Path kSquare = Path::rectangle(Rect::make(10, 10, 40, 40));
const Color kRed = Color::rgb(1, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Canvas, NestedClips,
    ::testing::Values(NestedClipCase{"parentClipInChildAndAfter",
                                     [](Canvas& canvas) {
                                         // The left half ends at x = 30 and has had nothing drawn
                                         // under it when the child draws, so the child needs both
                                         // clips. Afterwards the square, which runs from 10 to 50,
                                         // must be cut at 30 only and not by the disc.
                                         canvas.scale(2, 2);
                                         canvas.rotate(0.1);
                                         canvas.clip(kLeftHalf);
                                         {
                                             CanvasCopy child(canvas);
                                             canvas.clip(kDisc);
                                             canvas.drawImage(picture(), kPictureRect);
                                         }
                                         canvas.fill(kSquare, kRed);
                                     },
                                     [](QPainter& painter) {
                                         painter.scale(2, 2);
                                         painter.rotate(0.1 * 180 / M_PI);
                                         painter.setClipRect(QRectF(0, 0, 30, 60));
                                         painter.save();
                                         // setClipPath() replaces the clip unless told to
                                         // intersect.
                                         painter.setClipPath(ellipsePath(QRectF(5, 5, 40, 40)), Qt::IntersectClip);
                                         painter.drawImage(kPictureQRect, pictureAsQImage());
                                         painter.restore();
                                         painter.fillPath(rectPath(QRectF(10, 10, 40, 40)), QColor(Qt::red));
                                     }},
                      NestedClipCase{"childClipEndsWithChild",
                                     [](Canvas& canvas) {
                                         canvas.scale(2, 2);
                                         {
                                             CanvasCopy child(canvas);
                                             // Nothing is drawn under the disc, so it must vanish
                                             // with its copy. The square at 40, 40 lies outside
                                             // the disc (its near corner is about 21 from the
                                             // centre, the radius is 20) and outside the next
                                             // copy's clip, which ends at 28: either one leaking
                                             // would erase it.
                                             canvas.clip(kDisc);
                                         }
                                         {
                                             CanvasCopy other(canvas);
                                             canvas.translate(3, 0);
                                             canvas.clip(Path::rectangle(Rect::make(0, 0, 25, 60)));
                                             canvas.drawImage(picture(), kPictureRect);
                                         }
                                         canvas.fill(Path::rectangle(Rect::make(40, 40, 15, 15)), kRed);
                                     },
                                     [](QPainter& painter) {
                                         painter.scale(2, 2);
                                         painter.save();
                                         painter.translate(3, 0);
                                         painter.setClipRect(QRectF(0, 0, 25, 60));
                                         painter.drawImage(kPictureQRect, pictureAsQImage());
                                         painter.restore();
                                         painter.fillPath(rectPath(QRectF(40, 40, 15, 15)), QColor(Qt::red));
                                     }},
                      NestedClipCase{"clipKeepsTheTransformItWasMadeUnder",
                                     [](Canvas& canvas) {
                                         canvas.scale(2, 2);
                                         canvas.clip(kLeftHalf);
                                         // The clip stays at 0 to 30 while the picture moves to 24
                                         // to 44, so a strip of 6 points shows. Read under the
                                         // later translation, the clip would span 20 to 50 and
                                         // show the whole picture.
                                         canvas.translate(20, 0);
                                         CanvasCopy child(canvas);
                                         canvas.drawImage(picture(), kPictureRect);
                                     },
                                     [](QPainter& painter) {
                                         painter.scale(2, 2);
                                         painter.setClipRect(QRectF(0, 0, 30, 60));
                                         painter.translate(20, 0);
                                         painter.drawImage(kPictureQRect, pictureAsQImage());
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dorvo
