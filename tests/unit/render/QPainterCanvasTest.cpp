// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/QPainterCanvas.h"

#include "mascot/qt/QtArtwork.h"

#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// Paints on a transparent 40 × 40 image through a QPainterCanvas.
QImage paint(const std::function<void(Canvas&)>& steps) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    {
        QPainterCanvas canvas(painter);
        steps(canvas);
    }
    painter.end();
    return image;
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Its edges fall on pixel borders, so unscaled it fills columns and rows 10 to 29 whole and leaves
// 9 and 30 empty.
const Path kSquare = Path::rectangle(Rect::make(10, 10, 20, 20));

TEST(QPainterCanvas, ScopedCopiesKeepTheirChangesToThemselves) {
    const QImage image = paint([](Canvas& canvas) {
        {
            // Each change made here would show in the second fill if it outlived the copy:
            // fainter, moved, cut away or softened. The copy's own fill lands beyond the 40
            // pixels, so it adds nothing.
            CanvasCopy copy(canvas);
            canvas.setOpacity(0.1);
            canvas.translate(100, 100);
            canvas.clip(Path::rectangle(Rect::make(0, 0, 1, 1)));
            canvas.addBlur(3);
            canvas.fill(kSquare, Color::black());
        }
        canvas.fill(kSquare, Color::black());
    });
    EXPECT_EQ(alphaAt(image, 20, 20), 255);
    EXPECT_EQ(alphaAt(image, 10, 10), 255);
    EXPECT_EQ(alphaAt(image, 9, 20), 0);
}

TEST(QPainterCanvas, OpacityTransformAndClipApplyToLaterDrawing) {
    const QImage image = paint([](Canvas& canvas) {
        // In pixels the rectangle spans 10 to 30 and the clip ends at x = 20. So 15 is painted at
        // half opacity (255 × 0.5 = 127.5), 25 is clipped and 8 lies before the rectangle.
        canvas.scale(2, 2);
        canvas.setOpacity(0.5);
        canvas.clip(Path::rectangle(Rect::make(0, 0, 10, 20)));
        canvas.fill(Path::rectangle(Rect::make(5, 5, 10, 10)), Color::black());
    });
    EXPECT_NEAR(alphaAt(image, 15, 15), 128, 1);
    EXPECT_EQ(alphaAt(image, 25, 15), 0); // clipped at x = 20 pixels
    EXPECT_EQ(alphaAt(image, 8, 15), 0);
}

struct BlurCase {
    const char* name;
    bool stroke;
};

class QPainterCanvasBlur : public ::testing::TestWithParam<BlurCase> {};

TEST_P(QPainterCanvasBlur, BlurSoftensEdgesAndKeepsOpacityAndClip) {
    const bool stroke = GetParam().stroke;
    auto draw = [stroke](Canvas& canvas) {
        if (stroke) {
            canvas.stroke(kSquare, Color::black(), StrokeStyle{4});
        } else {
            canvas.fill(kSquare, Color::black());
        }
    };
    const QImage sharp = paint(draw);
    const QImage blurred = paint([&](Canvas& canvas) {
        canvas.addBlur(2);
        draw(canvas);
    });
    // A stroke 4 wide is centred on the outline, so its outer edge is at 8, and the fill's is at
    // 10. The sample is two columns further out, empty when sharp and reached by a blur of 2.
    const int outside = stroke ? 6 : 8;
    EXPECT_EQ(alphaAt(sharp, outside, 20), 0);
    EXPECT_GT(alphaAt(blurred, outside, 20), 5);
    EXPECT_LT(alphaAt(blurred, 10, 20), alphaAt(sharp, 10, 20));

    const QImage clipped = paint([&](Canvas& canvas) {
        canvas.clip(Path::rectangle(Rect::make(0, 0, 20, 40)));
        canvas.setOpacity(0.5);
        canvas.addBlur(2);
        draw(canvas);
    });
    // The clip ends at x = 20, and at row 10 column 25 has paint in both shapes; the blur must not
    // carry it over.
    EXPECT_EQ(alphaAt(clipped, 25, 10), 0);
    EXPECT_EQ(alphaAt(clipped, 25, 20), 0);
    // Sampled where the shape has paint well left of the clip: column 15 for the fill, but 10 for
    // the stroke, whose middle is hollow.
    EXPECT_NEAR(alphaAt(clipped, stroke ? 10 : 15, 20), alphaAt(blurred, stroke ? 10 : 15, 20) / 2, 2);
}

INSTANTIATE_TEST_SUITE_P(Canvas, QPainterCanvasBlur,
                         ::testing::Values(BlurCase{"fill", false}, BlurCase{"stroke", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QPainterCanvas, BlurRadiusScalesWithTheTransform) {
    auto spread = [](double scale) {
        const QImage image = paint([scale](Canvas& canvas) {
            canvas.scale(scale, scale);
            canvas.addBlur(1);
            // Dividing by the scale keeps the left edge at pixel 20, so only the blur grows.
            canvas.fill(Path::rectangle(Rect::make(20 / scale, 0, 20 / scale, 40 / scale)), Color::black());
        });
        int reach = 0;
        // Counts columns outward from 19; the bound of 20 keeps x from going below 0.
        while (reach < 20 && alphaAt(image, 19 - reach, 20) > 2) {
            ++reach;
        }
        return reach;
    };
    EXPECT_GT(spread(3), spread(1) + 2);
}

TEST(QPainterCanvas, LinearGradientRunsFromStartToEnd) {
    const QImage image = paint([](Canvas& canvas) {
        canvas.fill(Path::rectangle(Rect::make(0, 0, 40, 40)),
                    LinearGradient{{Color::rgb(1, 0, 0), Color::rgb(0, 0, 1)}, Point{5, 0}, Point{35, 0}});
    });
    // Column 2 is before the start and 38 past the end, where the end colours hold. The centre of
    // column 20 is 15.5 / 30 of the way along, which leaves red at about 123.
    EXPECT_GT(qRed(image.pixel(2, 20)), 240);
    EXPECT_LT(qBlue(image.pixel(2, 20)), 15);
    EXPECT_GT(qBlue(image.pixel(38, 20)), 240);
    EXPECT_NEAR(qRed(image.pixel(20, 20)), 128, 8);
}

TEST(QPainterCanvas, ImagesFillTheirRectangle) {
    RgbaImage picture(2, 1);
    picture.setPixel(0, 0, 255, 0, 0, 255);
    picture.setPixel(1, 0, 0, 0, 255, 128);
    const QImage image = paint([&](Canvas& canvas) { canvas.drawImage(picture, Rect::make(0, 0, 40, 40)); });
    // Two picture pixels are stretched over 40 columns, so samples near the sides avoid the blend
    // in the middle.
    EXPECT_EQ(image.pixel(2, 20), qRgba(255, 0, 0, 255));
    EXPECT_NEAR(alphaAt(image, 38, 20), 128, 1);
    EXPECT_GT(qBlue(image.pixel(38, 20)), 120);

    // Converted pictures are kept between frames; a changed picture is drawn as it is now.
    picture.setPixel(0, 0, 0, 255, 0, 255);
    // The same object with new bytes: a conversion kept by its address alone would still draw red.
    const QImage changed = paint([&](Canvas& canvas) { canvas.drawImage(picture, Rect::make(0, 0, 40, 40)); });
    EXPECT_EQ(changed.pixel(2, 20), qRgba(0, 255, 0, 255));
}

TEST(QPainterCanvas, ContinuousCornersRoundTheRectangle) {
    const QImage image = paint(
        [](Canvas& canvas) { canvas.fill(Path::roundedRectangle(Rect::make(0, 0, 40, 40), 10), Color::black()); });
    EXPECT_EQ(alphaAt(image, 0, 0), 0);
    EXPECT_EQ(alphaAt(image, 20, 0), 255);
    EXPECT_EQ(alphaAt(image, 20, 20), 255);
}

TEST(QtArtwork, DecodesPngIntoPremultipliedRgba) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(qRgba(200, 100, 50, 128));
    const QString file = QString::fromStdString(::testing::TempDir()) + "/dorvo-decode-test.png";
    ASSERT_TRUE(source.save(file, "PNG"));
    const std::optional<RgbaImage> decoded = decodePngWithQt(file.toStdString());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
    // The file holds straight alpha, the decoded image premultiplied: 200 × 128 / 255 gives 100.
    EXPECT_NEAR(decoded->data()[0], 200 * 128 / 255, 1);
    EXPECT_EQ(decoded->alpha(2, 1), 128);

    EXPECT_FALSE(decodePngWithQt("/nonexistent/dorvo.png").has_value());
}

} // namespace
} // namespace dorvo
