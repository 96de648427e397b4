// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item's menu: read and clicked over the bus by a dbusmenu reader (as a tray host does), named by the
// StatusNotifierItem, and popped up by the XEmbed icon in a real tray (trayer), over a controller on the
// simulated platform. Qt settles on StatusNotifierItem or XEmbed once per process; ctest runs each test in a
// process of its own.
#include "menubar/TrayMenu.h"

#include "menubar/DBusMenuExporter.h"
#include "menubar/DorvoTrayMenu.h"
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/TrayPresence.h"
#include "platform/sim/SimClock.h"
#include "support/EngineFixture.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kSettingsLabel = QStringLiteral("Settings & app rules…");

// The reader, run on `bus` while this process's event loop answers it.
class MenuReader {
public:
    explicit MenuReader(PrivateBus& bus) : bus_(bus) {}

    void start(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{testing::peerScript(QStringLiteral("dbusmenu_reader.py"))} + arguments);
    }
    // Waits for the reader to end; its output, or empty when it failed.
    QByteArray finish() {
        EXPECT_TRUE(waitUntil([&] { return process_.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        QByteArray errors = process_.readAllStandardError();
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0) << errors.toStdString();
        return process_.exitCode() == 0 ? output_ + process_.readAllStandardOutput() : QByteArray();
    }
    // Waits until the reader has printed a line, and returns it.
    QByteArray line() {
        EXPECT_TRUE(waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                              std::chrono::seconds(60)));
        return process_.readLine().trimmed();
    }

private:
    PrivateBus& bus_;
    QProcess process_;
    QByteArray output_;
};

QJsonObject readLayout(PrivateBus& bus, const QString& service, const QString& path) {
    MenuReader reader(bus);
    reader.start({QStringLiteral("layout"), service, path});
    return QJsonDocument::fromJson(reader.finish()).object();
}

bool clickLabel(PrivateBus& bus, const QString& service, const QString& path, const QString& label) {
    MenuReader reader(bus);
    reader.start({QStringLiteral("click"), service, path, label});
    return !reader.finish().isEmpty();
}

// The shown entries' labels in order ("-" for a separator).
QStringList shownLabels(const QJsonObject& layout) {
    QStringList labels;
    for (const QJsonValue& value : layout[QStringLiteral("items")].toArray()) {
        QJsonObject item = value.toObject();
        if (!item[QStringLiteral("visible")].toBool()) {
            continue;
        }
        EXPECT_TRUE(item[QStringLiteral("enabled")].toBool()) << item[QStringLiteral("label")].toString().toStdString();
        labels << (item[QStringLiteral("type")].toString() == QLatin1String("separator")
                       ? QStringLiteral("-")
                       : item[QStringLiteral("label")].toString());
    }
    return labels;
}

const QStringList kIdle{QStringLiteral("Activate Dorvo"), QStringLiteral("-"), kSettingsLabel, QStringLiteral("-"),
                        QStringLiteral("Exit app")};
const QStringList kInSession{QStringLiteral("Pause Dorvo"), QStringLiteral("Smoko 15m"),
                             QStringLiteral("-"),           kSettingsLabel,
                             QStringLiteral("-"),           QStringLiteral("Exit app")};

class TrayMenuTest : public testing::EngineFixture {
protected:
    TrayMenuTest() { launch(); }
};

// The menu as a host reads it follows the shift live, and each click runs what the panel's control runs; a
// click on "Activate Dorvo" (a bus call, which any program could make) starts a shift only once a click in the
// panel has armed the session, and brings the panel up before.
TEST_F(TrayMenuTest, AReaderSeesTheEntriesFollowTheShiftAndItsClicksRunThePanelsOperations) {
    PrivateBus bus;
    TrayMenu menu;
    int panelOpenings = 0;
    DorvoTrayMenu follower(controller, menu, [&] { ++panelOpenings; });
    DBusMenuExporter exporter(bus.connection(), &menu);
    ASSERT_TRUE(exporter.exported());
    const QString service = bus.connection().baseService();
    const QString path = DBusMenuExporter::objectPath;

    QJsonObject layout = readLayout(bus, service, path);
    EXPECT_EQ(layout[QStringLiteral("version")].toInt(), 3);
    EXPECT_EQ(layout[QStringLiteral("status")].toString(), QStringLiteral("normal"));
    EXPECT_EQ(layout[QStringLiteral("textDirection")].toString(), QStringLiteral("ltr"));
    EXPECT_EQ(layout[QStringLiteral("root")].toObject()[QStringLiteral("children-display")].toString(),
              QStringLiteral("submenu"));
    EXPECT_EQ(shownLabels(layout), kIdle);

    // Before the first click in the panel, "Activate Dorvo" brings the panel up instead of starting.
    ASSERT_TRUE(clickLabel(bus, service, path, QStringLiteral("Activate Dorvo")));
    ASSERT_TRUE(waitUntil([&] { return panelOpenings == 1; }));
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(controller->running());

    // A shift starts: the host is told which entries changed, without asking.
    MenuReader watch(bus);
    watch.start({QStringLiteral("watch"), service, path});
    ASSERT_EQ(watch.line(), QByteArray("ready"));
    activateFromPanel();
    ASSERT_TRUE(controller->running());
    QJsonObject signal = QJsonDocument::fromJson(watch.finish()).object();
    EXPECT_EQ(signal[QStringLiteral("signal")].toString(), QStringLiteral("ItemsPropertiesUpdated"));
    QMap<int, QJsonObject> updated;
    for (const QJsonValue& value : signal[QStringLiteral("updated")].toArray()) {
        updated.insert(value[QStringLiteral("id")].toInt(), value[QStringLiteral("properties")].toObject());
    }
    EXPECT_EQ(updated.value(1)[QStringLiteral("label")].toString(), QStringLiteral("Pause Dorvo"));
    EXPECT_TRUE(updated.value(2)[QStringLiteral("visible")].toBool());
    EXPECT_EQ(shownLabels(readLayout(bus, service, path)), kInSession);

    // A break keeps the session: still "Pause Dorvo", and Smoko offered.
    ASSERT_TRUE(clickLabel(bus, service, path, QStringLiteral("Smoko 15m")));
    ASSERT_TRUE(waitUntil([&] { return !controller->running(); }));
    EXPECT_TRUE(controller->hasSession());
    EXPECT_EQ(shownLabels(readLayout(bus, service, path)), kInSession);

    // "Pause Dorvo" ends the session, as the main button does.
    ASSERT_TRUE(clickLabel(bus, service, path, QStringLiteral("Pause Dorvo")));
    ASSERT_TRUE(waitUntil([&] { return !controller->hasSession(); }));
    EXPECT_EQ(controller->statusText(), "Dorvo's on smoko.");
    EXPECT_EQ(shownLabels(readLayout(bus, service, path)), kIdle);

    // The session is armed now: "Activate Dorvo" starts, as the shortcut would.
    ASSERT_TRUE(clickLabel(bus, service, path, QStringLiteral("Activate Dorvo")));
    ASSERT_TRUE(waitUntil([&] { return controller->running(); }));
    EXPECT_EQ(panelOpenings, 1);
    EXPECT_EQ(shownLabels(readLayout(bus, service, path)), kInSession);

    ASSERT_TRUE(clickLabel(bus, service, path, kSettingsLabel));
    ASSERT_TRUE(waitUntil([&] { return sim.userInterface().settingsWindowVisible(); }));

    // An id the menu does not have is an error.
    QDBusMessage unknown = bus.call(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                    QStringLiteral("GetProperty"), {99, QStringLiteral("label")});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(sim.userInterface().terminated());

    ASSERT_TRUE(clickLabel(bus, service, path, QStringLiteral("Exit app")));
    ASSERT_TRUE(waitUntil([&] { return sim.userInterface().terminated(); }));
    EXPECT_FALSE(controller->hasSession());
    EXPECT_FALSE(sim.userInterface().popoverShown());
}

// The StatusNotifierItem names the menu in its Menu property, stays a plain item (a left click is the panel),
// and the host's click on "Activate Dorvo" opens the popover.
TEST_F(TrayMenuTest, TheStatusNotifierItemNamesItsMenuForTheHost) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startPeer(QStringLiteral("/usr/bin/python3"),
                              {testing::peerScript(QStringLiteral("status_notifier_watcher.py"))}, kWatcher));
    SimClock clock;
    QtUserInterface ui(*qApp, clock, bus.connection());
    ui.setupPopover(
        400, 660, [] {}, [] {});
    ui.setTrayMenuContent(
        [&](TrayMenu& menu) { return new DorvoTrayMenu(controller, menu, [&ui] { ui.bringUpPanel(); }); });
    ui.createStatusItem(44, [&] {
        if (ui.popoverShown()) {
            ui.closePopover();
        } else {
            ui.showPopover();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return ui.trayForTesting()->shown(); }, std::chrono::seconds(10)));
    const QString service = bus.connection().baseService();

    QDBusMessage isMenu =
        bus.call(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ItemIsMenu")});
    ASSERT_EQ(isMenu.arguments().size(), 1);
    EXPECT_FALSE(isMenu.arguments().front().value<QDBusVariant>().variant().toBool());

    QJsonObject layout = readLayout(bus, service, QStringLiteral("item"));
    EXPECT_EQ(shownLabels(layout), kIdle);

    ASSERT_TRUE(clickLabel(bus, service, QStringLiteral("item"), QStringLiteral("Activate Dorvo")));
    ASSERT_TRUE(waitUntil([&] { return ui.popoverShown(); }));
    ui.closePopover();
}

// Right click on the XEmbed icon pops up the same entries, current with the shift, and the keyboard reaches them.
TEST_F(TrayMenuTest, TheXEmbedIconsContextMenuOffersTheEntriesToMouseAndKeyboard) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startPeer(QStringLiteral("trayer"),
                              {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                               "--SetDockType", "true", "--transparent", "false"},
                              QString()));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)))
        << "trayer did not take the tray selection";
    SimClock clock;
    QtUserInterface ui(*qApp, clock, bus.connection(), 100);
    int itemClicks = 0;
    ui.setupPopover(
        400, 660, [] {}, [] {});
    ui.setTrayMenuContent(
        [&](TrayMenu& menu) { return new DorvoTrayMenu(controller, menu, [&ui] { ui.bringUpPanel(); }); });
    ui.createStatusItem(44, [&] {
        ++itemClicks;
        if (ui.popoverShown()) {
            ui.closePopover();
        } else {
            ui.showPopover();
        }
    });
    ui.updateStatusItem(StatusItemPresentation{44, false, "", "Dorvo's on smoko.", "Dorvo's on smoko."});
    QRect item;
    ASSERT_TRUE(waitUntil(
        [&] {
            QRect before = ui.trayForTesting()->geometry();
            testing::pause(400);
            item = ui.trayForTesting()->geometry();
            return !item.isEmpty() && item == before;
        },
        std::chrono::seconds(10)))
        << "the icon was not embedded";

    auto openMenu = [&]() -> QMenu* {
        // Qt takes a second press within the double-click time for a double click, which its XEmbed icon reports
        // for the left button only: right clicks come apart, as a hand's do.
        testing::pause(QApplication::doubleClickInterval() + 100);
        EXPECT_TRUE(testing::xdotool(
            {"mousemove", QString::number(item.center().x()), QString::number(item.center().y()), "click", "3"}));
        QMenu* shown = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return shown != nullptr && shown->windowHandle() != nullptr && shown->windowHandle()->isExposed();
        }));
        return shown;
    };
    auto labels = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions()) {
            if (action->isVisible()) {
                EXPECT_TRUE(action->isEnabled());
                shown << (action->isSeparator() ? QStringLiteral("-")
                                                : action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
            }
        }
        return shown;
    };

    // During a shift: the menu below the pointer, not the panel.
    activateFromPanel();
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), kInSession);
    EXPECT_FALSE(ui.popoverShown());
    EXPECT_EQ(itemClicks, 0);
    if (QString folder = testing::screenshotFolder(); !folder.isEmpty()) {
        QRect area = menu->geometry().united(item).adjusted(-20, 0, 20, 10);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(folder + QStringLiteral("/xembed-tray-menu.png"));
    }

    // Down twice and Return: "Smoko 15m".
    testing::pause(200);
    ASSERT_TRUE(testing::xdotool({"key", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return !controller->running(); }));
    EXPECT_TRUE(controller->hasSession());
    EXPECT_FALSE(menu->isVisible());

    // Escape closes it and runs nothing.
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    testing::pause(200);
    ASSERT_TRUE(testing::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(controller->hasSession());

    // The mouse: "Pause Dorvo" ends the session, and the next menu offers the start, which starts again (the
    // panel's click armed the session).
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QRect pause = menu->actionGeometry(menu->actions().front());
    QPoint at = menu->mapToGlobal(pause.center());
    testing::pause(200);
    ASSERT_TRUE(testing::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return !controller->hasSession(); }));
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), kIdle);
    testing::pause(200);
    ASSERT_TRUE(testing::xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return controller->running(); }));
    EXPECT_FALSE(ui.popoverShown());
    EXPECT_EQ(itemClicks, 0);
}

} // namespace
} // namespace dorvo
