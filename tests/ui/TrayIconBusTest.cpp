// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item's icon as a StatusNotifierItem host reads it over the bus: a theme name that follows the state
// (announced with NewIcon), a theme folder holding that name in colour and in its symbolic form, and the
// pictures in every square size. The pictures read back are put on a light and a dark panel at one and two
// pixels per point (docs/screenshots/tray-light.png and tray-dark.png when DORVO_UPDATE_SCREENSHOTS is set).
#include "menubar/QtUserInterface.h"
#include "menubar/StatusNotifierItem.h"
#include "menubar/TrayIcons.h"
#include "menubar/TrayPresence.h"
#include "platform/sim/SimClock.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const StatusItemPresentation kWorking{44, true, "", "Dorvo's on the clock. • every 30s", "Dorvo's on the clock."};
const StatusItemPresentation kOnBreak{44, false, "", "Dorvo's on smoko.", "Dorvo's on smoko."};

// One picture of IconPixmap back as an image.
QImage fromSni(const SniPixmap& pixmap) {
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(pixmap.pixels.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x) {
            line[x] = qFromBigEndian<quint32>(in);
            in += 4;
        }
    }
    return image;
}

// A panel as desktops draw them: its colour and the colour hosts give symbolic icons on it.
struct Panel {
    const char* look;
    QColor background;
    QColor foreground;
};

// A strip of panel `slot` points high at `ratio`: the item while working and on a break, in colour and then in
// its symbolic form recoloured to the panel's text colour, as a host with monochrome icons shows it.
QImage panelStrip(const Panel& panel, int slot, int ratio, const QImage (&colour)[2], const QImage (&symbolic)[2]) {
    const int side = slot * ratio;
    const int spacing = 8 * ratio;
    QImage strip(spacing + 4 * (side + spacing), side + 2 * 4 * ratio, QImage::Format_ARGB32_Premultiplied);
    strip.fill(panel.background);
    QPainter painter(&strip);
    int x = spacing;
    for (const QImage* pictures : {colour, symbolic}) {
        for (int state = 0; state < 2; ++state) {
            QImage picture = pictures[state].convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (pictures == symbolic) {
                QImage tinted(picture.size(), QImage::Format_ARGB32_Premultiplied);
                tinted.fill(panel.foreground);
                QPainter tint(&tinted);
                tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                tint.drawImage(0, 0, picture);
                tint.end();
                picture = tinted;
            }
            painter.drawImage(x, 4 * ratio, picture);
            x += side + spacing;
        }
    }
    painter.end();
    return strip;
}

class TrayIconBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        hadDesktop = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        ASSERT_TRUE(bus.startPeer(QStringLiteral("/usr/bin/python3"),
                                  {testing::peerScript(QStringLiteral("status_notifier_watcher.py"))}, kWatcher));
        ui = std::make_unique<QtUserInterface>(*qApp, clock, bus.connection(), 3000);
        ui->setPopoverContent([](QWidget* parent) { return new QLabel(QStringLiteral("panel"), parent); });
        ui->setupPopover(400, 660, {}, {});
        ui->createStatusItem(44, [] {});
        ui->updateStatusItem(kOnBreak);
        ASSERT_TRUE(
            waitUntil([&] { return ui->trayForTesting()->registrationsForTesting() == 1; }, std::chrono::seconds(10)));
        // The host: a connection of its own, as a panel's.
        host = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-host"));
        ASSERT_TRUE(host.isConnected());
        item = bus.connection().baseService();
    }

    void TearDown() override {
        ui.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
        if (hadDesktop) {
            qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
        } else {
            qunsetenv("XDG_CURRENT_DESKTOP");
        }
    }

    QVariant property(const QString& name) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(item, StatusNotifierItem::objectPath,
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << StatusNotifierItem::interfaceName << name;
        QDBusMessage reply = host.call(get, QDBus::BlockWithGui, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    SniPixmaps pixmaps() {
        return qdbus_cast<SniPixmaps>(property(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    }

    // The desktop the item runs on ($XDG_CURRENT_DESKTOP).
    QByteArray desktop = "KDE";
    QByteArray savedDesktop;
    bool hadDesktop = false;
    PrivateBus bus;
    SimClock clock;
    std::unique_ptr<QtUserInterface> ui;
    QDBusConnection host{QString()};
    QString item;
};

// On each desktop: whether the item names its symbolic form.
class TrayIconNameTest : public TrayIconBusTest, public ::testing::WithParamInterface<bool> {
protected:
    TrayIconNameTest() { desktop = GetParam() ? "ubuntu:GNOME" : "KDE"; }
};

// A host that shows the item by name must hear of each change of state (NewIcon) and find the new name, in
// colour and symbolic, in the folder the item names; the same state again announces nothing. On GNOME the name
// is the symbolic form's, as its top bar shows names as given.
TEST_P(TrayIconNameTest, TheIconNameFollowsTheStateWithNewIconAndTheThemeFolderHoldsBothForms) {
    const QString suffix = GetParam() ? QStringLiteral("-symbolic") : QString();
    QAction newIcon;
    QStringList announcedNames;
    QObject::connect(&newIcon, &QAction::triggered,
                     [&] { announcedNames.append(property(QStringLiteral("IconName")).toString()); });
    ASSERT_TRUE(host.connect(item, StatusNotifierItem::objectPath, StatusNotifierItem::interfaceName,
                             QStringLiteral("NewIcon"), &newIcon, SLOT(trigger())));

    EXPECT_EQ(property(QStringLiteral("IconName")).toString(), QStringLiteral("app.dorvo.Dorvo-break") + suffix);
    QString themePath = property(QStringLiteral("IconThemePath")).toString();
    ASSERT_FALSE(themePath.isEmpty());
    QDir hicolor(themePath + QStringLiteral("/hicolor"));
    EXPECT_TRUE(QFileInfo(hicolor.filePath(QStringLiteral("index.theme"))).isReadable());

    ui->updateStatusItem(kWorking);
    ASSERT_TRUE(waitUntil([&] { return announcedNames.size() == 1; }));
    ui->updateStatusItem(kOnBreak);
    ASSERT_TRUE(waitUntil([&] { return announcedNames.size() == 2; }));
    EXPECT_EQ(announcedNames, (QStringList{QStringLiteral("app.dorvo.Dorvo-working") + suffix,
                                           QStringLiteral("app.dorvo.Dorvo-break") + suffix}));
    // The same state again: nothing is announced (a reply from the item comes after any signal it sent before).
    ui->updateStatusItem(kOnBreak);
    property(QStringLiteral("IconName"));
    QApplication::processEvents();
    EXPECT_EQ(announcedNames.size(), 2);

    for (bool running : {true, false}) {
        const QString name = TrayIcons::iconName(running);
        for (int size : TrayIcons::sizes) {
            for (const QString& form : {name, name + QStringLiteral("-symbolic")}) {
                QImage picture(hicolor.filePath(QStringLiteral("%1x%1/status/%2.png").arg(size).arg(form)));
                EXPECT_EQ(picture.size(), QSize(size, size)) << form.toStdString() << " at " << size;
            }
        }
        EXPECT_TRUE(
            QFileInfo(hicolor.filePath(QStringLiteral("scalable/status/%1-symbolic.svg").arg(name))).isReadable());
    }
}

INSTANTIATE_TEST_SUITE_P(ColourOrSymbolic, TrayIconNameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gnome" : "Kde"; });

// The pictures the host reads back: every square size, complete, with the state's colour at the badge; put on a
// light and a dark panel at one and two pixels per point beside the symbolic form from the theme folder.
TEST_F(TrayIconBusTest, TheHostReadsEverySizeBackAndShowsTheItemOnALightAndADarkPanel) {
    QImage colour[2][2];   // [ratio 1 or 2][working, break]
    QImage symbolic[2][2]; // the same from the theme folder
    QString themePath = property(QStringLiteral("IconThemePath")).toString();
    for (const StatusItemPresentation& state : {kWorking, kOnBreak}) {
        ui->updateStatusItem(state);
        const int index = state.running ? 0 : 1;
        const QString name = property(QStringLiteral("IconName")).toString();
        ASSERT_EQ(name, TrayIcons::iconName(state.running)) << "on KDE the item names its colour form";
        SniPixmaps read = pixmaps();
        QList<int> sizes;
        for (const SniPixmap& pixmap : read) {
            ASSERT_EQ(pixmap.width, pixmap.height);
            ASSERT_EQ(pixmap.pixels.size(), pixmap.width * pixmap.height * 4) << pixmap.width;
            sizes.append(pixmap.width);
            QImage image = fromSni(pixmap);
            // The state's colour in the badge's middle, and nothing of it in the top-left quarter.
            QColor badge = image.pixelColor(TrayIcons::badge(pixmap.width).rect.center());
            EXPECT_EQ(badge.alpha(), 255) << pixmap.width;
            EXPECT_EQ(badge.green() > badge.red(), state.running) << pixmap.width;
            EXPECT_EQ(image.pixelColor(pixmap.width / 4, 0).alpha(), 0) << pixmap.width;
            if (pixmap.width == 22 || pixmap.width == 44) {
                colour[pixmap.width / 22 - 1][index] = image;
                symbolic[pixmap.width / 22 - 1][index] =
                    QImage(QStringLiteral("%1/hicolor/%2x%2/status/%3-symbolic.png")
                               .arg(themePath)
                               .arg(pixmap.width)
                               .arg(name));
                ASSERT_FALSE(symbolic[pixmap.width / 22 - 1][index].isNull()) << name.toStdString();
            }
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, QList<int>(TrayIcons::sizes.begin(), TrayIcons::sizes.end()));
    }

    const Panel panels[] = {{"light", QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29)},
                            {"dark", QColor(0x1d, 0x1d, 0x1d), QColor(0xff, 0xff, 0xff)}};
    for (const Panel& panel : panels) {
        QImage one = panelStrip(panel, 22, 1, colour[0], symbolic[0]);
        QImage two = panelStrip(panel, 22, 2, colour[1], symbolic[1]);
        QImage shot(two.width(), one.height() + two.height(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(panel.background);
        QPainter painter(&shot);
        painter.drawImage(0, 0, one);
        painter.drawImage(0, one.height(), two);
        painter.end();
        // On the panel the symbolic item takes the panel's text colour: its badge rim reads at full contrast.
        QRect rim = TrayIcons::badge(44).rect;
        QPoint breakRim(8 * 2 + 3 * (44 + 8 * 2) + rim.center().x(), one.height() + 4 * 2 + rim.bottom() - 1);
        EXPECT_EQ(shot.pixelColor(breakRim).rgb(), panel.foreground.rgb()) << panel.look;

        QString file = QStringLiteral("tray-%1.png").arg(QLatin1String(panel.look));
        ASSERT_TRUE(shot.save(QDir::temp().filePath(file)));
        if (qEnvironmentVariableIsSet("DORVO_UPDATE_SCREENSHOTS") && qEnvironmentVariableIsSet("DORVO_SOURCE_DIR")) {
            ASSERT_TRUE(
                shot.save(qEnvironmentVariable("DORVO_SOURCE_DIR") + QStringLiteral("/docs/screenshots/") + file));
        }
    }
}

} // namespace
} // namespace dorvo
