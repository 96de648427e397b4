// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/UiTestSupport.h"
#include "mascot/ResourceFolder.h"
#include "menubar/DorvoStatusIcon.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// Pixels are read at a point given in the picture's own bottom-left coordinates (device-independent), so the
// checks say what the picture is meant to show.
QColor pixelAt(const QImage& image, qreal ratio, qreal x, qreal yFromBottom) {
    int px = static_cast<int>(x * ratio);
    int py = static_cast<int>((DorvoStatusIcon::height - yFromBottom) * ratio);
    return image.pixelColor(px, py);
}

QImage portraitFromResources() {
    return QImage(QString::fromStdString((resourceFolder() / "Dorvo.png").string()));
}

struct IconCase {
    bool running;
    qreal ratio;
};

class StatusIconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(StatusIconTest, DrawsThePortraitThenARingAndTheStatusDotAtTheRightOfIt) {
    auto [running, ratio] = GetParam();
    QImage portrait = portraitFromResources();
    ASSERT_FALSE(portrait.isNull()) << "resources/Dorvo.png is missing";
    QPixmap pixmap = DorvoStatusIcon::make(running, ratio, portrait);
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);

    EXPECT_EQ(image.width(), qRound(38 * ratio));
    EXPECT_EQ(image.height(), qRound(22 * ratio));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);

    // The dot: centred at (32, 11), diameter 8, green while running and red otherwise.
    QColor dot = pixelAt(image, ratio, 32, 11);
    QColor expected = running ? QColor(52, 199, 89) : QColor(255, 59, 48);
    EXPECT_EQ(dot.alpha(), 255);
    EXPECT_NEAR(dot.red(), expected.red(), 2);
    EXPECT_NEAR(dot.green(), expected.green(), 2);
    EXPECT_NEAR(dot.blue(), expected.blue(), 2);
    // (Points whose whole pixel lies inside the dot at either ratio.)
    for (auto [x, y] : {std::pair{29.5, 11.0}, {34.5, 11.0}, {32.0, 8.5}, {32.0, 13.5}}) {
        EXPECT_EQ(pixelAt(image, ratio, x, y), dot) << "dot at " << x << "," << y;
    }

    // The ring: between diameters 8 and 10, black at alpha 0.65 (166 of 255); one pixel wide at 1×, where
    // its smoothed edges cover a little less.
    for (auto [x, y] : {std::pair{27.5, 11.0}, {36.5, 11.0}, {32.0, 6.5}, {32.0, 15.5}}) {
        QColor ring = pixelAt(image, ratio, x, y);
        EXPECT_NEAR(ring.alpha(), 166, ratio > 1 ? 12 : 30) << "ring at " << x << "," << y;
        EXPECT_LT(ring.lightness(), 20) << "ring at " << x << "," << y;
    }

    // Outside the ring and between the portrait and the ring nothing is drawn.
    for (auto [x, y] : {std::pair{24.0, 11.0}, {32.0, 2.0}, {32.0, 20.0}, {37.8, 21.0}}) {
        EXPECT_EQ(pixelAt(image, ratio, x, y).alpha(), 0) << "at " << x << "," << y;
    }

    // The portrait fills the left 22 × 22: its middle is drawn, as in the picture itself.
    QImage scaled =
        portrait.scaled(qRound(22 * ratio), qRound(22 * ratio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int drawn = 0;
    for (int y = 0; y < scaled.height(); ++y) {
        for (int x = 0; x < scaled.width(); ++x) {
            drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, scaled.width() * scaled.height() / 4);

    if (QString folder = testing::screenshotFolder(); !folder.isEmpty()) {
        image.save(QStringLiteral("%1/status-icon-%2-%3x.png").arg(folder, running ? "running" : "break").arg(ratio));
    }
}

INSTANTIATE_TEST_SUITE_P(RunningAndRatios, StatusIconTest,
                         ::testing::Values(IconCase{true, 1.0}, IconCase{false, 1.0}, IconCase{true, 2.0},
                                           IconCase{false, 2.0}));

TEST(StatusIcon, WithoutThePortraitOnlyTheDotIsDrawn) {
    QImage image = DorvoStatusIcon::make(true, 2.0, QImage()).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 22 * 2; ++x) {
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
        }
    }
    EXPECT_EQ(image.pixelColor(64, 22).alpha(), 255);
}

TEST(StatusIcon, TheTrayIconCarriesBothRatios) {
    QIcon icon = DorvoStatusIcon::icon(false, 2.0);
    QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(38, 22)));
    EXPECT_TRUE(sizes.contains(QSize(76, 44)));
}

} // namespace
} // namespace dorvo
