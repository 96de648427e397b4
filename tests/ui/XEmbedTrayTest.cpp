// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item as an XEmbed icon in a real tray (trayer) on the test's X server, clicked with xdotool.
// Qt settles on StatusNotifierItem or XEmbed once per process; ctest runs each test in a process of its own.
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/TrayIcons.h"
#include "menubar/TrayPresence.h"
#include "platform/sim/SimClock.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::waitUntil;
using testing::xdotool;

bool clickAt(QPoint point) {
    return xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

TEST(XEmbedTray, TheItemSitsInTheTrayAndItsClicksToggleThePopoverBelowIt) {
    // A tray along the top edge, and no StatusNotifierWatcher on the bus.
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.startPeer(QStringLiteral("trayer"),
                              {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                               "--SetDockType", "true", "--transparent", "false"},
                              QString()));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)))
        << "trayer did not take the tray selection";

    SimClock clock;
    QtUserInterface ui(*qApp, clock, bus.connection(), 100);
    int shows = 0;
    int closes = 0;
    ui.setupPopover(
        400, 660, [&] { ++shows; }, [&] { ++closes; });
    ui.createStatusItem(44, [&] {
        if (ui.popoverShown()) {
            ui.closePopover();
        } else {
            ui.showPopover();
        }
    });
    ui.updateStatusItem(StatusItemPresentation{44, false, "", "Dorvo's on smoko.", "Dorvo's on smoko."});
    ASSERT_TRUE(waitUntil([&] { return !ui.trayForTesting()->geometry().isEmpty(); }, std::chrono::seconds(10)))
        << "the icon was not embedded";
    // The tray lays its icons out again as it grows: wait until the icon stays put.
    QRect item;
    ASSERT_TRUE(waitUntil(
        [&] {
            QRect before = ui.trayForTesting()->geometry();
            testing::pause(400);
            item = ui.trayForTesting()->geometry();
            return item == before;
        },
        std::chrono::seconds(10)));
    EXPECT_LT(item.top(), 24);
    // The icon carries every square size, so the tray takes the one drawn for its slot instead of scaling.
    QList<QSize> sizes = ui.trayForTesting()->xembedIconForTesting()->icon().availableSizes();
    for (int size : TrayIcons::sizes) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }

    // A click on the icon opens the popover hanging below it.
    ASSERT_TRUE(clickAt(item.center()));
    ASSERT_TRUE(waitUntil([&] { return ui.popoverShown() && shows == 1; }));
    QRect popover = ui.popoverForTesting()->geometry();
    EXPECT_EQ(popover.top(), item.bottom() + 1);
    EXPECT_LE(popover.right(), 1919);
    EXPECT_TRUE(popover.left() <= item.center().x() && item.center().x() <= popover.right());
    if (QString folder = testing::screenshotFolder(); !folder.isEmpty()) {
        testing::pause(300);
        QRect area = popover.united(item).adjusted(-40, 0, 40, 10);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(folder + QStringLiteral("/xembed-tray-popover.png"));
    }

    // A second click on the icon closes it, and it stays closed.
    ASSERT_TRUE(waitUntil([&] { return ui.popoverForTesting()->windowHandle()->isExposed(); }));
    testing::pause(300);
    ASSERT_TRUE(clickAt(item.center()));
    ASSERT_TRUE(waitUntil([&] { return !ui.popoverShown() && closes == 1; }));
    testing::pause(500);
    EXPECT_FALSE(ui.popoverShown());
    EXPECT_EQ(shows, 1);

    // And a third opens it again.
    ASSERT_TRUE(clickAt(item.center()));
    EXPECT_TRUE(waitUntil([&] { return ui.popoverShown() && shows == 2; }));
}

} // namespace
} // namespace dorvo
