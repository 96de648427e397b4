// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item as a StatusNotifierItem, clicked through a real watcher peer, and the popover it opens.
// Qt settles on StatusNotifierItem or XEmbed once per process; ctest runs each test in a process of its own.
#include "support/qt/UiTestSupport.h"
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/TrayPresence.h"
#include "platform/sim/SimClock.h"
#include "support/qt/PrivateBus.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;
using testing::xdotool;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The items the watcher peer has seen registered: (service as given, sender).
QList<QPair<QString, QString>> registeredItems(PrivateBus& bus) {
    QDBusMessage reply = bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.dorvo.Test"),
                                  QStringLiteral("Items"));
    QList<QPair<QString, QString>> items;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return items;
    }
    const QDBusArgument argument = reply.arguments().front().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QString sender;
        argument.beginStructure();
        argument >> service >> sender;
        argument.endStructure();
        items.append({service, sender});
    }
    argument.endArray();
    return items;
}

// The host's click on the item, as a tray host sends it.
void clickItem(PrivateBus& bus, int x, int y) {
    bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.dorvo.Test"),
             QStringLiteral("ActivateItem"), {x, y});
}

class TrayPopoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tray icon lives on the process's session bus: make that this test's bus before Qt opens it.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
        ASSERT_TRUE(bus.startPeer(QStringLiteral("/usr/bin/python3"),
                                  {testing::peerScript(QStringLiteral("status_notifier_watcher.py"))}, kWatcher));
        ASSERT_EQ(QDBusConnection::sessionBus().baseService().isEmpty(), false);
        ui = std::make_unique<QtUserInterface>(*qApp, clock, QDBusConnection::sessionBus());
        ui->setPopoverContent([](QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("panel"), parent);
            label->setAlignment(Qt::AlignCenter);
            return label;
        });
        ui->setupPopover(
            400, 660, [this] { ++shows; }, [this] { ++closes; });
        // The controller's action toggles the popover, as its openPanel does.
        ui->createStatusItem(44, [this] {
            ++clicks;
            if (ui->popoverShown()) {
                ui->closePopover();
            } else {
                ui->showPopover();
            }
        });
        ui->updateStatusItem(
            StatusItemPresentation{44, true, "", "Dorvo's on the clock. • every 30s", "Dorvo's on the clock."});
    }

    PrivateBus bus;
    SimClock clock;
    std::unique_ptr<QtUserInterface> ui;
    int shows = 0;
    int closes = 0;
    int clicks = 0;
};

TEST_F(TrayPopoverTest, RegistersWithTheWatcherAndItsClicksOpenAndCloseThePopoverAtThePointer) {
    ASSERT_TRUE(waitUntil([&] { return !registeredItems(bus).isEmpty(); }, std::chrono::seconds(10)))
        << "no item registered with the watcher";
    // Registered by this process, under the unique name of the connection it registered from.
    auto items = registeredItems(bus);
    EXPECT_EQ(items.front().first, items.front().second);
    QDBusMessage pid = bus.call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                                {items.front().second});
    ASSERT_EQ(pid.arguments().size(), 1);
    EXPECT_EQ(pid.arguments().front().toLongLong(), QCoreApplication::applicationPid());
    EXPECT_TRUE(ui->trayForTesting()->available());
    EXPECT_TRUE(ui->trayForTesting()->geometry().isEmpty());

    // A click at the top right: the popover hangs below the pointer, kept on the 1920-wide screen.
    ASSERT_TRUE(xdotool({"mousemove", "1800", "10"}));
    clickItem(bus, 1800, 10);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown() && shows == 1; }));
    EXPECT_EQ(ui->popoverForTesting()->pos(), QPoint(1920 - 400, 10));
    EXPECT_EQ(ui->popoverForTesting()->size(), QSize(400, 660));
    if (QString folder = testing::screenshotFolder(); !folder.isEmpty()) {
        ui->popoverForTesting()->grab().save(folder + QStringLiteral("/popover-shell.png"));
    }

    // A second click on the item closes it.
    clickItem(bus, 1800, 10);
    ASSERT_TRUE(waitUntil([&] { return !ui->popoverShown() && closes == 1; }));
    EXPECT_EQ(clicks, 2);
}

TEST_F(TrayPopoverTest, ClosesOnAClickOutsideAndOnEscapeWithoutOpeningAgain) {
    ASSERT_TRUE(waitUntil([&] { return !registeredItems(bus).isEmpty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(xdotool({"mousemove", "960", "5"}));

    clickItem(bus, 960, 5);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }));
    // Window managers and X take a moment to map the popup and hand it the grab.
    ASSERT_TRUE(waitUntil([&] { return ui->popoverForTesting()->windowHandle()->isExposed(); }));
    testing::pause(200);
    ASSERT_TRUE(xdotool({"mousemove", "200", "900", "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_EQ(shows, 1);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));

    // The pointer back on the item: a click opens it again at once.
    ASSERT_TRUE(xdotool({"mousemove", "960", "5"}));
    clickItem(bus, 960, 5);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown() && shows == 2; }));

    // An outside press that was itself on the item (the host reports it as a click right after, with the
    // pointer still there): it only closes the popover, which does not come back.
    ui->setSameClickWindowForTesting(5000);
    testing::pause(200);
    ASSERT_TRUE(xdotool({"mousemove", "1500", "900", "click", "1"}));
    clickItem(bus, 1500, 900);
    testing::pause(300);
    EXPECT_FALSE(ui->popoverShown());

    // Then, with the pointer on the item, a click opens it.
    ASSERT_TRUE(xdotool({"mousemove", "960", "5"}));
    clickItem(bus, 960, 5);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }));
    ASSERT_TRUE(waitUntil([&] { return shows == 3 && closes == 2; }));

    // Escape.
    testing::pause(200);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    // Every showing was reported, then its closing.
    ASSERT_TRUE(waitUntil([&] { return shows == closes; }));
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(closes, 3);
}

} // namespace
} // namespace dorvo
