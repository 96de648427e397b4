// SPDX-License-Identifier: GPL-3.0-or-later
// The tray followed for the whole run: the panel in a window while there is none (the first-launch alert
// included), the item moving into a StatusNotifierWatcher or an XEmbed tray that appears late, registered
// again with a watcher that restarts, and out of a tray whose host leaves or whose watcher refuses it. Each test runs
// in a process of its own (Qt's tray choice is per process).
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/StatusNotifierItem.h"
#include "menubar/TrayIcons.h"
#include "menubar/TrayPresence.h"
#include "platform/sim/SimClock.h"
#include "support/qt/CapturedLog.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

using testing::PrivateBus;
using testing::waitUntil;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The senders of the items the watcher peer has seen registered.
QStringList registeredSenders(PrivateBus& bus) {
    QDBusMessage reply = bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.dorvo.Test"),
                                  QStringLiteral("Items"));
    QStringList senders;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return senders;
    }
    const QDBusArgument argument = reply.arguments().front().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QString sender;
        argument.beginStructure();
        argument >> service >> sender;
        argument.endStructure();
        senders.append(sender);
    }
    argument.endArray();
    return senders;
}

// Runs `answer` on the alert once it is up (from a timer, as the user's input arrives meanwhile).
void whenAlertIsUp(std::function<void(QMessageBox*)> answer) {
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            poll->stop();
            poll->deleteLater();
            answer(box);
        }
    });
    poll->start(20);
}

const AlertRequest kFirstLaunchAlert{"Have Dorvo ready when you log in?", "", {"Open login settings", "Not now"}, {}};

class TrayFollowTest : public ::testing::Test {
protected:
    // The UI as the controller drives it: a click on the item toggles the popover.
    void start(int trayWaitMs) {
        ui = std::make_unique<QtUserInterface>(*qApp, clock, bus.connection(), trayWaitMs);
        ui->setPopoverContent([this](QWidget* parent) {
            ++contentsMade;
            return new QLabel(QStringLiteral("panel"), parent);
        });
        ui->setSettingsContent([this](QWidget* parent) {
            ++settingsMade;
            return new QLabel(QStringLiteral("settings"), parent);
        });
        ui->setupPopover(
            400, 660, [this] { ++shows; }, [this] { ++closes; });
        ui->createStatusItem(44, [this] {
            if (ui->popoverShown()) {
                ui->closePopover();
            } else {
                ui->showPopover();
            }
        });
        ui->updateStatusItem(StatusItemPresentation{44, false, "", "Dorvo's on smoko.", "Dorvo's on smoko."});
        started.start();
    }

    bool startWatcher(const QStringList& options = {}) {
        return bus.startPeer(QStringLiteral("/usr/bin/python3"),
                             QStringList{testing::peerScript(QStringLiteral("status_notifier_watcher.py"))} + options,
                             kWatcher);
    }

    // Tells the watcher peer to do `method` with `on`: its host registers or leaves, it refuses items or not.
    void tellWatcher(const QString& method, bool on) {
        QDBusMessage reply = bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                      QStringLiteral("org.dorvo.Test"), method, {on});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    TrayPresence::Kind trayKind() { return ui->trayForTesting()->kind(); }

    PopoverHost* panel() { return ui->popoverForTesting(); }

    PrivateBus bus;
    SimClock clock;
    std::unique_ptr<QtUserInterface> ui;
    QElapsedTimer started;
    int shows = 0;
    int closes = 0;
    int contentsMade = 0;
    int settingsMade = 0;
};

// With no tray, the panel waited for the end of the tray wait, found the first-launch alert open, and was
// never shown: Dorvo ran with no window and no icon.
TEST_F(TrayFollowTest, WithoutATrayThePanelIsUpAfterTheFirstLaunchAlertWhicheverComesFirst) {
    // The alert opens before the wait for a tray is over, and stays up past it.
    start(300);
    bool panelDuringAlert = true;
    whenAlertIsUp([&](QMessageBox* box) {
        auto* poll = new QTimer(box);
        QObject::connect(poll, &QTimer::timeout, box, [&, box, poll] {
            if (ui->trayForTesting()->settled() && started.elapsed() > 800) {
                poll->stop();
                panelDuringAlert = ui->popoverShown();
                box->buttons().back()->click();
            }
        });
        poll->start(20);
    });
    ui->runAlert(kFirstLaunchAlert);
    EXPECT_FALSE(panelDuringAlert) << "the panel does not push in front of the alert";
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5))) << "no panel after the alert";
    EXPECT_TRUE(panel()->windowMode());

    // The other order: the panel is up when the alert comes (the controller closes it for the alert), and
    // it is up again once the alert is answered.
    ui->closePopover();
    whenAlertIsUp([](QMessageBox* box) { QTimer::singleShot(100, box, [box] { box->buttons().back()->click(); }); });
    ui->runAlert(kFirstLaunchAlert);
    EXPECT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(panel()->windowMode());
}

TEST_F(TrayFollowTest, AWatcherAppearingSixSecondsAfterStartGetsTheItemAndTheFallbackWindowCloses) {
    start(300);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(panel()->windowMode());

    // The desktop's panel comes up six seconds after Dorvo (both started at login).
    testing::pause(static_cast<int>(std::max<qint64>(0, 6000 - started.elapsed())));
    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)))
        << "the item did not register with the late watcher";
    EXPECT_EQ(registeredSenders(bus).front(), bus.connection().baseService());
    EXPECT_EQ(ui->trayForTesting()->kind(), TrayPresence::Kind::StatusNotifier);
    // Dorvo showed the window himself, so it goes, and the panel hangs from the tray from now on.
    EXPECT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());

    // The host's click opens it at the pointer.
    ASSERT_TRUE(testing::xdotool({"mousemove", "1800", "10"}));
    bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.dorvo.Test"),
             QStringLiteral("ActivateItem"), {1800, 10});
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());
    EXPECT_EQ(panel()->pos(), QPoint(1920 - 400, 10));
}

TEST_F(TrayFollowTest, AWindowTheUserOpenedStaysWhenATrayAppearsAndHangsFromTheTrayOnceClosed) {
    start(300);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5)));
    // Launched again from the launcher: now it is the user's window.
    ui->bringUpPanel();

    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)));
    testing::pause(300);
    EXPECT_TRUE(ui->popoverShown());
    EXPECT_TRUE(panel()->windowMode());

    ui->closePopover();
    ASSERT_TRUE(waitUntil([&] { return !panel()->windowMode(); }));
    EXPECT_FALSE(ui->popoverShown());
}

TEST_F(TrayFollowTest, AWatcherThatRestartsGetsTheItemAgain) {
    ASSERT_TRUE(startWatcher());
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(ui->popoverShown()) << "there is a tray: no window";

    // The tray host crashes and comes back.
    bus.killPeers();
    ASSERT_TRUE(bus.waitForName(kWatcher, false));
    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)))
        << "the item was not registered with the new watcher";
    EXPECT_EQ(registeredSenders(bus).front(), bus.connection().baseService());
    // Its answer reaches Dorvo a moment after the watcher has noted the item.
    EXPECT_TRUE(waitUntil([&] { return ui->trayForTesting()->registrationsForTesting() == 2; }));
    // Had the fallback window come up while the host was away, it is gone again.
    EXPECT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());
}

// The desktop's panel (the host) goes while the watcher, a service of its own, stays: Dorvo listened only for
// hosts coming, and sat in a tray that nobody showed, with no window, still holding the inhibitor.
TEST_F(TrayFollowTest, AHostThatLeavesWhileItsWatcherStaysBringsTheWindowAndOneThatComesBackTheTray) {
    ASSERT_TRUE(startWatcher());
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)));
    ASSERT_EQ(trayKind(), TrayPresence::Kind::StatusNotifier);
    EXPECT_FALSE(ui->popoverShown());

    tellWatcher(QStringLiteral("SetHostRegistered"), false);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(10)))
        << "no window once the host had left";
    EXPECT_TRUE(panel()->windowMode());
    EXPECT_EQ(trayKind(), TrayPresence::Kind::None);

    // The panel restarts: Dorvo goes back into the tray (the watcher kept his item for the new host).
    tellWatcher(QStringLiteral("SetHostRegistered"), true);
    ASSERT_TRUE(waitUntil([&] { return trayKind() == TrayPresence::Kind::StatusNotifier; }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());
    EXPECT_EQ(registeredSenders(bus), QStringList{bus.connection().baseService()});
}

// A watcher that answers RegisterStatusNotifierItem with an error shows nothing of Dorvo's: he is as good as
// without a tray until the watcher takes his item, which he offers again when it next has news of its host.
TEST_F(TrayFollowTest, AWatcherThatRefusesTheItemBringsTheWindowAndTakingItLaterTheTray) {
    ASSERT_TRUE(startWatcher({QStringLiteral("--refuse")}));
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(10)))
        << "no window while the watcher refuses the item";
    EXPECT_TRUE(panel()->windowMode());
    EXPECT_EQ(trayKind(), TrayPresence::Kind::None);
    EXPECT_TRUE(registeredSenders(bus).isEmpty());

    tellWatcher(QStringLiteral("SetRefusing"), false);
    tellWatcher(QStringLiteral("SetHostRegistered"), true);
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)))
        << "the item was not offered again";
    EXPECT_EQ(trayKind(), TrayPresence::Kind::StatusNotifier);
    // Dorvo showed the window himself, so it goes.
    EXPECT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());
}

TEST_F(TrayFollowTest, TheItemShowsItsPictureAndTooltipOverDBusAndSendsThemOnlyWhenTheyChange) {
    ASSERT_TRUE(startWatcher());
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return registeredSenders(bus).size() == 1; }, std::chrono::seconds(10)));
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    auto property = [&](const QString& name) {
        QDBusMessage reply = bus.call(bus.connection().baseService(), StatusNotifierItem::objectPath,
                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {StatusNotifierItem::interfaceName, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(property(QStringLiteral("Id")).toString(), QStringLiteral("app.dorvo.Dorvo"));
    EXPECT_EQ(property(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(property(QStringLiteral("ItemIsMenu")).toBool(), false);

    SniToolTip tip = qdbus_cast<SniToolTip>(property(QStringLiteral("ToolTip")).value<QDBusArgument>());
    EXPECT_EQ(tip.title, QStringLiteral("Dorvo's on smoko."));

    // The picture in every square size, ARGB in network byte order; the badge's centre is red.
    SniPixmaps pixmaps = qdbus_cast<SniPixmaps>(property(QStringLiteral("IconPixmap")).value<QDBusArgument>());
    ASSERT_EQ(pixmaps.size(), qsizetype(TrayIcons::sizes.size()));
    for (const SniPixmap& picture : pixmaps) {
        SCOPED_TRACE(picture.width);
        ASSERT_EQ(picture.height, picture.width);
        ASSERT_EQ(picture.pixels.size(), picture.width * picture.height * 4);
        QRect badge = TrayIcons::badge(picture.width).rect;
        QPoint middle = badge.center();
        const auto* centre =
            reinterpret_cast<const uchar*>(picture.pixels.constData()) + (middle.y() * picture.width + middle.x()) * 4;
        EXPECT_EQ(centre[0], 255) << "alpha first";
        EXPECT_GT(centre[1], 150) << "red";
        EXPECT_LT(centre[2], 120) << "green";
    }

    // The same presentation again (the 15-second reconcile refreshes the item): nothing is sent.
    StatusNotifierItem* item = ui->trayForTesting()->statusNotifierItemForTesting();
    int tips = item->toolTipAnnouncementsForTesting();
    int icons = item->iconAnnouncementsForTesting();
    for (int i = 0; i < 3; ++i) {
        ui->updateStatusItem(StatusItemPresentation{44, false, "", "Dorvo's on smoko.", "Dorvo's on smoko."});
    }
    EXPECT_EQ(item->toolTipAnnouncementsForTesting(), tips);
    EXPECT_EQ(item->iconAnnouncementsForTesting(), icons);
    // A change is sent once.
    ui->updateStatusItem(
        StatusItemPresentation{44, true, "", "Dorvo's on the clock. • every 30s", "Dorvo's on the clock."});
    ui->updateStatusItem(
        StatusItemPresentation{44, true, "", "Dorvo's on the clock. • every 30s", "Dorvo's on the clock."});
    EXPECT_EQ(item->toolTipAnnouncementsForTesting(), tips + 1);
    EXPECT_EQ(item->iconAnnouncementsForTesting(), icons + 1);
    tip = qdbus_cast<SniToolTip>(property(QStringLiteral("ToolTip")).value<QDBusArgument>());
    EXPECT_EQ(tip.title, QStringLiteral("Dorvo's on the clock. • every 30s"));
}

TEST_F(TrayFollowTest, AnXEmbedTrayAppearingLaterGetsTheItem) {
    start(300);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(panel()->windowMode());

    ASSERT_TRUE(bus.startPeer(QStringLiteral("trayer"),
                              {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                               "--SetDockType", "true", "--transparent", "false"},
                              QString()));
    ASSERT_TRUE(
        waitUntil([&] { return ui->trayForTesting()->kind() == TrayPresence::Kind::XEmbed; }, std::chrono::seconds(10)))
        << "the tray's arrival was not seen";
    EXPECT_TRUE(waitUntil([&] { return !ui->trayForTesting()->geometry().isEmpty(); }, std::chrono::seconds(10)))
        << "the icon was not embedded";
    EXPECT_TRUE(waitUntil([&] { return !ui->popoverShown(); }));
    EXPECT_FALSE(panel()->windowMode());
}

// For a bug report the log names the tray in use and why a better one is not there, at each change.
TEST_F(TrayFollowTest, EachTrayChoiceIsLoggedWithWhyABetterOneIsNotThere) {
    testing::CapturedLog log("dorvo.tray.debug=true");
    TrayPresence tray(bus.connection(), 300);
    ASSERT_TRUE(waitUntil([&] { return tray.settled(); }));
    EXPECT_TRUE(log.contains("dorvo.tray: no tray: no StatusNotifierWatcher on the session bus, and no XEmbed tray "
                             "manager on the X display"))
        << log.text().toStdString();

    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(waitUntil([&] { return tray.kind() == TrayPresence::Kind::StatusNotifier; }));
    EXPECT_TRUE(log.contains("dorvo.tray: in the tray as a StatusNotifierItem: the watcher :"))
        << log.text().toStdString();

    // The watcher goes for good while an XEmbed tray is there: after the grace period the item moves to it.
    ASSERT_TRUE(bus.startPeer(QStringLiteral("trayer"),
                              {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                               "--SetDockType", "true", "--transparent", "false"},
                              QString()));
    ASSERT_TRUE(bus.killPeer(kWatcher));
    ASSERT_TRUE(waitUntil([&] { return tray.kind() == TrayPresence::Kind::XEmbed; }, std::chrono::seconds(10)));
    EXPECT_TRUE(log.contains("dorvo.tray: in the tray as an XEmbed icon (no StatusNotifierWatcher on the session bus)"))
        << log.text().toStdString();
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.category, "dorvo.tray");
    }
}

// A closed panel keeps its widgets and pictures only for a while; opened again later, it is made again.
TEST_F(TrayFollowTest, TheClosedPanelLetsItsContentGoAndIsMadeAgainWhenOpened) {
    start(300);
    ui->setReleaseDelayForTesting(200);
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return shows == 1; }));
    EXPECT_EQ(contentsMade, 1);

    // Closed and opened again at once: the same content.
    ui->closePopover();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    ui->showPopover();
    ASSERT_TRUE(waitUntil([&] { return shows == 2; }));
    testing::pause(400);
    EXPECT_TRUE(panel()->hasContent());
    EXPECT_EQ(contentsMade, 1);

    // Closed for longer: the content and the window go, and come back with the next opening.
    ui->closePopover();
    ASSERT_TRUE(waitUntil([&] { return !panel()->hasContent(); }));
    EXPECT_EQ(panel()->windowHandle(), nullptr);
    ui->showPopover();
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown() && shows == 3; }));
    EXPECT_TRUE(panel()->hasContent());
    EXPECT_EQ(contentsMade, 2);
    EXPECT_EQ(panel()->size(), QSize(400, 660));
    ASSERT_NE(panel()->windowHandle(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return panel()->windowHandle()->isExposed(); }));
}

// Once launching settled, its memory goes back (heap, pictures, the code it ran once); the panel and the settings
// window are made only when first opened, and open and draw from there as usual.
TEST_F(TrayFollowTest, ThePanelAndSettingsAreMadeWhenFirstOpenedAfterLaunchingGaveItsMemoryBack) {
    ASSERT_TRUE(startWatcher());
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return trayKind() == TrayPresence::Kind::StatusNotifier; }));
    ASSERT_TRUE(waitUntil([&] { return ui->launchSettledForTesting(); }, std::chrono::seconds(20)));
    EXPECT_EQ(contentsMade, 0);
    EXPECT_EQ(settingsMade, 0);
    EXPECT_FALSE(ui->settingsWindowExists());
    EXPECT_EQ(panel()->windowHandle(), nullptr) << "no window for the panel before it is opened";

    ui->showPopover();
    ASSERT_TRUE(waitUntil([&] { return ui->popoverShown() && shows == 1; }));
    EXPECT_EQ(contentsMade, 1);
    ASSERT_NE(panel()->windowHandle(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return panel()->windowHandle()->isExposed(); }));
    EXPECT_FALSE(panel()->grab().isNull());
    ui->closePopover();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));

    ui->showSettingsWindow();
    EXPECT_EQ(settingsMade, 1);
    ASSERT_TRUE(ui->settingsWindowVisible());
    QWidget* window = ui->settingsWindowForTesting();
    ASSERT_NE(window->findChild<QLabel*>(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
}

// The first launch's suggestion leaves nothing behind once answered: its window is destroyed, and the pictures
// it was drawn with go within seconds, unless another of Dorvo's windows is still on screen; then once that
// closes.
TEST_F(TrayFollowTest, AnAnsweredAlertIsDestroyedAndWhatItDrewWithGoesOnceNothingIsShown) {
    ASSERT_TRUE(startWatcher());
    start(3000);
    ASSERT_TRUE(waitUntil([&] { return trayKind() == TrayPresence::Kind::StatusNotifier; }));
    ASSERT_TRUE(waitUntil([&] { return ui->launchSettledForTesting(); }, std::chrono::seconds(20)));

    // A picture cached while the alert is up stands for the ones its style and icon cached.
    const QString cached = QStringLiteral("drawn-for-the-alert");
    QPointer<QMessageBox> shown;
    auto answer = [&](QMessageBox* box) {
        shown = box;
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        QPixmapCache::insert(cached, picture);
        QTimer::singleShot(50, box, [box] { box->buttons().back()->click(); });
    };
    auto isCached = [&] {
        QPixmap found;
        return QPixmapCache::find(cached, &found);
    };

    whenAlertIsUp(answer);
    AlertResponse response = ui->runAlert(kFirstLaunchAlert);
    EXPECT_EQ(response.button, 1001);
    EXPECT_TRUE(shown.isNull()) << "the alert's window outlives its answer";
    for (QWidget* widget : QApplication::allWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
    }
    EXPECT_TRUE(waitUntil([&] { return !isCached(); }, std::chrono::seconds(10)));

    // With the settings window open the pictures stay (it may be drawn with them) until it closes.
    ui->showSettingsWindow();
    whenAlertIsUp(answer);
    ui->runAlert(kFirstLaunchAlert);
    EXPECT_TRUE(shown.isNull());
    testing::pause(QtUserInterface::kReleaseAfterModalMs + 500);
    EXPECT_TRUE(isCached());
    ui->hideSettingsWindow();
    EXPECT_TRUE(waitUntil([&] { return !isCached(); }, std::chrono::seconds(10)));
}

} // namespace
} // namespace dorvo
