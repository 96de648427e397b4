// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's square pictures, checked by what their pixels show: the state's badge in the bottom-right corner,
// the head's eyes still there at the smallest size, a one-colour form that is one colour, and the theme folder
// that hosts look the names up in.
#include "menubar/TrayIcons.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

QImage straight(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The pixel at the middle of the badge.
QColor badgeCentre(const QImage& image, int size) {
    QRect b = TrayIcons::badge(size).rect;
    return image.pixelColor(b.left() + b.width() / 2, b.top() + b.height() / 2);
}

// The eyes' centres of the 22-unit head, in pixels of a picture of `size`.
QList<QPoint> eyeCentres(int size) {
    qreal k = size / 22.0;
    return {QPoint(int(8 * k), int(10.8 * k)), QPoint(int(14.4 * k), int(10.6 * k))};
}

// Over the 3 × 3 pixels around `at`: the lowest alpha, or the lowest lightness of opaque pixels.
int lowestAround(const QImage& image, QPoint at, bool lightness) {
    int lowest = 255;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            QColor c = image.pixelColor(at + QPoint(dx, dy));
            lowest = std::min(lowest, lightness ? (c.alpha() > 200 ? c.lightness() : 255) : c.alpha());
        }
    }
    return lowest;
}

class TrayIconsTest : public ::testing::TestWithParam<int> {};

TEST_P(TrayIconsTest, TheColourPictureIsSquareWithTheStatesBadgeInTheBottomRightAndTheHeadsEyes) {
    const int size = GetParam();
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "working" : "break");
        QImage image = straight(TrayIcons::colour(running, size));
        ASSERT_EQ(image.size(), QSize(size, size));

        QColor dot = badgeCentre(image, size);
        QColor expected = running ? QColor(52, 199, 89) : QColor(255, 59, 48);
        EXPECT_EQ(dot.alpha(), 255);
        EXPECT_NEAR(dot.red(), expected.red(), 3);
        EXPECT_NEAR(dot.green(), expected.green(), 3);
        EXPECT_NEAR(dot.blue(), expected.blue(), 3);
        // The badge sits in the corner: the bottom-right quarter holds it, and no other quarter has its colour.
        QRect b = TrayIcons::badge(size).rect;
        EXPECT_EQ(b.right(), size - 1);
        EXPECT_EQ(b.bottom(), size - 1);
        EXPECT_GE(b.width(), size / 3);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (x >= size / 2 && y >= size / 2) {
                    continue;
                }
                QColor c = image.pixelColor(x, y);
                ASSERT_FALSE(c.alpha() == 255 && std::abs(c.red() - expected.red()) < 30 &&
                             std::abs(c.green() - expected.green()) < 30 && std::abs(c.blue() - expected.blue()) < 30)
                    << "the state's colour at " << x << "," << y;
            }
        }
        // The head: its middle is drawn, the corners above the ears are not, and each eye is a dark spot.
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255);
        EXPECT_EQ(image.pixelColor(size / 2, 0).alpha(), 0);
        for (QPoint eye : eyeCentres(size)) {
            EXPECT_LT(lowestAround(image, eye, true), 60) << "no dark eye near " << eye.x() << "," << eye.y();
        }
    }
}

TEST_P(TrayIconsTest, TheSymbolicPictureIsOneColourWithASolidDotWhileWorkingAndARingOnABreak) {
    const int size = GetParam();
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "working" : "break");
        QImage image = straight(TrayIcons::symbolic(running, size));
        ASSERT_EQ(image.size(), QSize(size, size));
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0) {
                    continue;
                }
                opaque += c.alpha() == 255 ? 1 : 0;
                // Edge pixels lose a little precision in premultiplied form; the fainter, the more.
                int slack = c.alpha() >= 64 ? 3 : 255 / c.alpha() + 1;
                ASSERT_NEAR(c.red(), 0xbe, slack) << x << "," << y << " alpha " << c.alpha();
                ASSERT_NEAR(c.green(), 0xbe, slack) << x << "," << y;
                ASSERT_NEAR(c.blue(), 0xbe, slack) << x << "," << y;
            }
        }
        EXPECT_GT(opaque, size * size / 5) << "too little is drawn";

        // The badge: its centre is filled while working and open on a break, its rim is filled either way, and
        // a gap parts it from the head.
        TrayIcons::Badge b = TrayIcons::badge(size);
        EXPECT_EQ(badgeCentre(image, size).alpha(), running ? 255 : 0);
        QPoint rim(b.rect.left() + b.rect.width() / 2, b.rect.bottom());
        EXPECT_GT(image.pixelColor(rim).alpha(), 128) << "the badge's rim";
        // Left of the badge, on its centre line, the head is cleared for the gap.
        QPoint gap(b.rect.left() - 1, b.rect.top() + b.rect.height() / 2);
        EXPECT_LT(image.pixelColor(gap).alpha(), 128) << "no gap at " << gap.x() << "," << gap.y();
        // The eyes are holes in the head at every size.
        for (QPoint eye : eyeCentres(size)) {
            EXPECT_LT(lowestAround(image, eye, false), 110) << "no eye near " << eye.x() << "," << eye.y();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySize, TrayIconsTest, ::testing::ValuesIn(TrayIcons::sizes));

// A size is drawn for itself, never scaled from another: outlines stay a pixel wide at the small sizes, so the 16
// pixel picture is not the 32 pixel one halved.
TEST(TrayIcons, EachSizeIsDrawnForItself) {
    QImage small = straight(TrayIcons::colour(true, 16));
    QImage halved =
        straight(TrayIcons::colour(true, 32).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            QColor a = small.pixelColor(x, y);
            QColor b = halved.pixelColor(x, y);
            differing += std::abs(a.alpha() - b.alpha()) + std::abs(a.lightness() - b.lightness()) > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 5);
}

TEST(TrayIcons, TheIconHoldsEverySquareSizeAndTheNamesFollowTheState) {
    QIcon icon = TrayIcons::icon(true);
    QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes.size(), qsizetype(TrayIcons::sizes.size()));
    for (int size : TrayIcons::sizes) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    EXPECT_EQ(TrayIcons::iconName(true), QStringLiteral("app.dorvo.Dorvo-working"));
    EXPECT_EQ(TrayIcons::iconName(false), QStringLiteral("app.dorvo.Dorvo-break"));
    EXPECT_EQ(TrayIcons::symbolicIconName(false), QStringLiteral("app.dorvo.Dorvo-break-symbolic"));
}

// GNOME's top bar shows the name it is given among symbolic icons: there the item names its symbolic form.
TEST(TrayIcons, TheItemNamesTheSymbolicFormOnlyWhereTheDesktopIsGnome) {
    struct Case {
        const char* desktop;
        bool symbolic;
    };
    for (Case c : {Case{"GNOME", true}, Case{"ubuntu:GNOME", true}, Case{"GNOME-Flashback:GNOME", true},
                   Case{"gnome", true}, Case{"KDE", false}, Case{"XFCE", false}, Case{"sway", false}, Case{"", false},
                   Case{"GNOME-Classic", false}, Case{"Budgie:GNOMEX", false}}) {
        SCOPED_TRACE(c.desktop);
        QString desktop = QString::fromLatin1(c.desktop);
        EXPECT_EQ(TrayIcons::prefersSymbolic(desktop), c.symbolic);
        EXPECT_EQ(TrayIcons::itemIconName(false, desktop), c.symbolic ? QStringLiteral("app.dorvo.Dorvo-break-symbolic")
                                                                      : QStringLiteral("app.dorvo.Dorvo-break"));
    }
}

// A theme the same program wrote before is kept as it is; another program's, or one cut short (no stamp), is
// written again.
TEST(TrayIcons, TheRuntimeThemeIsWrittenOncePerProgram) {
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("icons"));
    const QString picture =
        folder + QStringLiteral("/hicolor/16x16/status/") + TrayIcons::iconName(true) + QStringLiteral(".png");
    ASSERT_EQ(TrayIcons::writtenTheme(folder, "program 1"), folder);
    ASSERT_TRUE(QFile::exists(picture));

    // Marked, so that a writing shows: the same program keeps it, another writes it again.
    auto mark = [&] {
        QFile file(picture);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("mark");
    };
    auto marked = [&] {
        QFile file(picture);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "mark";
    };
    mark();
    EXPECT_EQ(TrayIcons::writtenTheme(folder, "program 1"), folder);
    EXPECT_TRUE(marked());
    EXPECT_EQ(TrayIcons::writtenTheme(folder, "program 2"), folder);
    EXPECT_FALSE(marked());
    EXPECT_EQ(QImage(picture).size(), QSize(16, 16));

    mark();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/program")));
    EXPECT_EQ(TrayIcons::writtenTheme(folder, "program 2"), folder);
    EXPECT_FALSE(marked());
}

// The theme folder as a host reads it: an index naming each folder, a picture per size, state and form that has
// that size, and the scalable symbolic one as SVG with a single colour.
TEST(TrayIcons, TheThemeHoldsEveryNameInEverySizeAndAnIndexNamingItsFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(TrayIcons::writeTheme(folder.path()));
    QDir hicolor(folder.filePath(QStringLiteral("hicolor")));
    QFile index(hicolor.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QByteArray indexText = index.readAll();
    for (bool running : {true, false}) {
        for (const QString& name : {TrayIcons::iconName(running), TrayIcons::symbolicIconName(running)}) {
            for (int size : TrayIcons::sizes) {
                QString sub = QStringLiteral("%1x%1/status").arg(size);
                EXPECT_TRUE(indexText.contains("[" + sub.toUtf8() + "]\nSize=" + QByteArray::number(size)));
                QImage image(hicolor.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".png")));
                EXPECT_EQ(image.size(), QSize(size, size)) << name.toStdString() << " at " << size;
            }
        }
        QFile svg(hicolor.filePath(QStringLiteral("scalable/status/") + TrayIcons::symbolicIconName(running) +
                                   QStringLiteral(".svg")));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&svg);
        QStringList fills;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("path")) {
                fills.append(reader.attributes().value(QStringLiteral("fill")).toString());
                EXPECT_FALSE(reader.attributes().value(QStringLiteral("d")).isEmpty());
            }
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(fills, QStringList{QStringLiteral("#bebebe")});
    }
    EXPECT_TRUE(indexText.contains("[scalable/status]\nSize=16"));
}

} // namespace
} // namespace dorvo
