// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/qt/BoxBlur.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// A blob with soft edges in the upper left of a mostly transparent layer, as the canvas blurs them.
QImage blobLayer() {
    QImage image(90, 70, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 60, 200, 180));
    painter.drawEllipse(QRectF(12.3, 9.7, 17.5, 11.2));
    painter.setBrush(QColor(250, 250, 20, 255));
    painter.drawRect(QRectF(20.5, 14, 3, 9.5));
    painter.end();
    return image;
}

class BoxBlurSkipping : public ::testing::TestWithParam<double> {};

// Transparent rows and columns are left out of the work; that must not change a single pixel. A speck in the far
// corner makes every column and one more row count, and nothing near the blob may differ.
TEST_P(BoxBlurSkipping, TransparentRowsAndColumnsChangeNothing) {
    const double sigma = GetParam();
    QImage alone = blobLayer();
    QImage withSpeck = blobLayer();
    withSpeck.setPixel(89, 69, qRgba(0, 0, 0, 255));
    gaussianBlur(alone, sigma);
    gaussianBlur(withSpeck, sigma);

    int visible = 0;
    for (int y = 0; y < 45; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_EQ(alone.pixel(x, y), withSpeck.pixel(x, y)) << "at " << x << ", " << y;
            visible += qAlpha(alone.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(visible, 150);
}

INSTANTIATE_TEST_SUITE_P(Blur, BoxBlurSkipping, ::testing::Values(0.7, 1.6, 3.2, 5.0));

} // namespace
} // namespace dorvo
