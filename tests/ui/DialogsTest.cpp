// SPDX-License-Identifier: GPL-3.0-or-later
// Alerts, the application chooser and the save dialog, answered the way a user would, while timers keep
// firing and the tray keeps being clicked.
#include "menubar/ApplicationChooser.h"
#include "menubar/ModalDialogs.h"
#include "menubar/QtUserInterface.h"
#include "platform/linux/posix/DesktopEntries.h"
#include "platform/sim/SimClock.h"
#include "support/ScopedEnv.h"
#include "support/SpecialFiles.h"
#include "support/qt/PrivateBus.h"
#include "support/qt/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace dorvo {
namespace {

// Runs `answer` on the modal dialog once it is up (from a timer, as the user's input arrives meanwhile).
template <typename Dialog> void whenModal(std::function<void(Dialog*)> answer) {
    // Call this before the dialog is run, since running it blocks the test until it is answered.
    // The timer lives on the heap because it must outlast this function and fire inside the
    // dialog's own event loop.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // A modal widget of another type, or one not yet visible, is passed over and the next tick
        // looks again.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            // Stopped before answering: the answer may turn the event loop, and another tick would
            // then answer the same dialog twice.
            poll->stop();
            // Deleted later and not at once, because the lambda now running, with its copy of
            // `answer`, belongs to this timer's connection.
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start(20);
}

// The title must match exactly; null means that the box has no such button.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// ui is built from bus and clock, so it must stay declared after them.
class DialogsTest : public ::testing::Test {
protected:
    testing::PrivateBus bus;
    SimClock clock;
    QtUserInterface ui{*qApp, clock, bus.connection(), 0};
};

struct AlertCase {
    std::vector<std::string> buttons;
    bool withSuppression;
    QString press; // the button's title, or "Escape"
    bool tick;     // tick the check box first
    // Buttons answer by position, counted from 1000: the first gives 1000, the second 1001,
    // whatever their titles say.
    AlertResponse expected;
};

TEST_F(DialogsTest, AnAlertAnswersTheButtonPressedAndTheCheckBox) {
    // The check box is answered apart from the button, so "Not now" appears both with and without
    // the tick. Escape is expected to answer as "Cancel" does, 1001 here.
    const std::vector<AlertCase> cases = {
        {{"Open login settings", "Not now"}, true, "Open login settings", true, {1000, true}},
        {{"Open login settings", "Not now"}, true, "Not now", false, {1001, false}},
        {{"Open login settings", "Not now"}, true, "Not now", true, {1001, true}},
        {{"Open System Settings", "Cancel"}, false, "Escape", false, {1001, false}},
        {{"First", "Second", "Third"}, false, "Second", false, {1001, false}},
    };
    for (const auto& c : cases) {
        // No suppression text means no check box, which hadCheckBox verifies further down.
        AlertRequest request{"Have Dorvo ready when you log in?", "Add Dorvo to Login Items.", c.buttons,
                             c.withSuppression ? std::optional<std::string>("Don't show this again") : std::nullopt};
        QStringList titlesSeen;
        QString message;
        bool hadCheckBox = false;
        // Capturing the loop's locals by reference works because runAlert() does not return until
        // the box has been answered, so they are still alive when this runs.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            for (QAbstractButton* button : box->buttons()) {
                titlesSeen << button->text();
            }
            hadCheckBox = box->checkBox() != nullptr;
            // The picture is taken before the tick and the answer, so it shows the alert as it
            // first appears. Several cases write the same file and the last one stays.
            if (QString folder = testing::screenshotFolder(); !folder.isEmpty() && c.withSuppression) {
                box->grab().save(folder + QStringLiteral("/alert.png"));
            }
            if (c.tick) {
                box->checkBox()->setChecked(true);
            }
            if (c.press == "Escape") {
                // Sent straight to the box, so the key arrives whichever window has the keyboard
                // focus.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                buttonTitled(box, c.press)->click();
            }
        });
        AlertResponse response = ui.runAlert(request);
        // The cases share these checks; the trace names the button whose case failed.
        SCOPED_TRACE(c.press.toStdString());
        EXPECT_EQ(response.button, c.expected.button);
        EXPECT_EQ(response.suppressed, c.expected.suppressed);
        EXPECT_EQ(message.toStdString(), request.messageText);
        EXPECT_EQ(hadCheckBox, c.withSuppression);
        // Catches a button that the dialog would add on its own beside the requested ones.
        EXPECT_EQ(titlesSeen.size(), static_cast<int>(c.buttons.size()));
    }
}

TEST_F(DialogsTest, TimersAndTrayClicksDuringAnAlertWaitForIt) {
    int panelRequests = 0;
    ui.setupPopover(400, 660, nullptr, nullptr);
    // The callback stands for opening the panel, so panelRequests counts the requests that got
    // through.
    ui.createStatusItem(44, [&] { ++panelRequests; });
    // The engine's timers keep running while the alert is up, and may close the popover (sleep, lock).
    int ticks = 0;
    QTimer engineTimer;
    QObject::connect(&engineTimer, &QTimer::timeout, [&] {
        ++ticks;
        // Runs inside the alert's event loop: closing the popover and redrawing the item must
        // neither end the alert nor disturb its answer.
        ui.closePopover();
        ui.updateStatusItem(StatusItemPresentation{44, ticks % 2 == 0, "", "tick", "tick"});
    });
    engineTimer.start(10);
    whenModal<QMessageBox>([&](QMessageBox* box) {
        // Another launch asks for the panel: the alert comes forward instead.
        ui.bringUpPanel();
        // The delay leaves room for about 15 ticks of the 10 ms timer, well above the 3 that must
        // be passed below. With the box as context, the click is dropped if the box goes first.
        QTimer::singleShot(150, box, [box] { box->buttons().front()->click(); });
    });
    AlertResponse response = ui.runAlert(AlertRequest{"Allow Dorvo", "", {"Open System Settings", "Cancel"}, {}});
    engineTimer.stop();
    EXPECT_EQ(response.button, 1000);
    EXPECT_GT(ticks, 3);
    // The request made during the alert must not have reached the item's callback by the time the
    // alert has closed.
    EXPECT_EQ(panelRequests, 0);
    EXPECT_FALSE(ui.popoverShown());
}

TEST_F(DialogsTest, TheApplicationChooserFindsAnAppByNameAndAnswersItsEntry) {
    // One icon is a theme name, one a path that does not exist and one is empty; a missing icon
    // must not keep an application out of the list.
    ui.setApplicationChoices([] {
        return std::vector<ApplicationChoice>{
            {"Terminal", "utilities-terminal", "/usr/share/applications/org.gnome.Terminal.desktop"},
            {"Firefox ESR", "/nonexistent/firefox.png", "/usr/share/applications/firefox-esr.desktop"},
            {"Calculator", "", "/home/u/.local/share/applications/calc.desktop"},
        };
    });
    int listed = 0;
    whenModal<ApplicationChooser>([&](ApplicationChooser* chooser) {
        // Counted before anything is typed, because the search narrows the list.
        listed = chooser->list()->count();
        if (QString folder = testing::screenshotFolder(); !folder.isEmpty()) {
            chooser->grab().save(folder + QStringLiteral("/application-chooser.png"));
        }
        chooser->searchField()->setText(QStringLiteral("fire"));
        // Emitting the signal stands for pressing Enter and does not depend on the keyboard focus.
        // "fire" fits "Firefox ESR" alone, so the case of letters must not matter.
        emit chooser->searchField()->returnPressed();
    });
    auto chosen =
        ui.runOpenPanel(OpenPanelRequest{"Choose the completion app", "/usr/share/applications", true, false});
    EXPECT_EQ(listed, 3);
    ASSERT_TRUE(chosen.has_value());
    // The answer is the path of the desktop entry, the third field of the choice, and not the name
    // that was searched for.
    EXPECT_EQ(*chosen, "/usr/share/applications/firefox-esr.desktop");

    // A search that finds nothing cannot be opened; cancelling answers nothing.
    whenModal<ApplicationChooser>([&](ApplicationChooser* chooser) {
        chooser->searchField()->setText(QStringLiteral("zzz"));
        emit chooser->searchField()->returnPressed();
        // Enter on an empty result must leave the chooser open, so this is checked before reject()
        // closes it.
        EXPECT_TRUE(chooser->isVisible());
        chooser->reject();
    });
    EXPECT_FALSE(ui.runOpenPanel(OpenPanelRequest{}).has_value());
}

// An entry whose Icon= names a FIFO (or a device) must not hang the chooser when it draws the list: icons are
// read only from regular files; anything else shows the generic icon.
TEST_F(DialogsTest, ChooserIconsAreReadOnlyFromRegularFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path fifo = folder.filePath(QStringLiteral("icon.png")).toStdString();
    ASSERT_TRUE(testing::makeFifo(fifo));
    // Red serves as a marker: a red pixel proves that the picture file itself was drawn.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(picture));

    QImage drawn;
    EXPECT_TRUE(testing::finishesWithoutWaitingOn(fifo, [&] {
        // The pixmap is asked for inside the guarded call because a QIcon may put off reading its
        // file until pixels are needed.
        drawn = ApplicationChooser::iconFor(QString::fromStdString(fifo.string())).pixmap(QSize(16, 16)).toImage();
    })) << "drawing the icon waited on the FIFO";
    EXPECT_NE(drawn.pixelColor(8, 8), QColor(Qt::red));
    // The counterpart of the check above: a regular file does come through iconFor(), so "not red"
    // for the FIFO is not merely an icon that never draws.
    EXPECT_EQ(ApplicationChooser::iconFor(picture).pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
    // The same through the whole chooser. /dev/zero never reaches an end, so reading it to the end
    // would not finish either.
    EXPECT_TRUE(testing::finishesWithoutWaitingOn(fifo, [&] {
        ApplicationChooser chooser(QStringLiteral("Choose"),
                                   {{"Odd", QString::fromStdString(fifo.string()), "/x.desktop"},
                                    {"Device", QStringLiteral("/dev/zero"), "/y.desktop"}});
        chooser.show();
        // grab() paints the widget at once, so the list's icons are drawn within the guarded call.
        chooser.grab();
    }));
}

// Theme icons too: QIcon::fromTheme opened the file it found with a blocking open, so a FIFO in the user's own
// icon folder, named by an entry's Icon=, hung the chooser. Icons named by theme are looked up as paths and read
// only from regular files; a real picture beside the FIFO is still found and drawn.
TEST_F(DialogsTest, ThemeIconsAreReadOnlyFromRegularFiles) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::filesystem::path root = data.path().toStdString();
    // Set before any lookup, so that the icon folder under this root counts as the user's own.
    testing::ScopedEnv environment("XDG_DATA_HOME", root.c_str());
    // hicolor is the fallback theme of the icon theme standard, so the lookup reaches it whichever
    // theme the desktop uses.
    const std::filesystem::path fifo = root / "icons" / "hicolor" / "24x24" / "apps" / "x.png";
    ASSERT_TRUE(testing::makeFifo(fifo));
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Saved after the FIFO because that step leaves the folder in place; QImage::save does not
    // create folders.
    ASSERT_TRUE(red.save(QString::fromStdString((fifo.parent_path() / "red.png").string())));
    const std::filesystem::path entryFile = root / "applications" / "x.desktop";
    std::filesystem::create_directories(entryFile.parent_path());
    {
        // The block closes the stream, so the entry is written out in full before
        // readDesktopEntry() opens it.
        std::ofstream entry(entryFile);
        entry << "[Desktop Entry]\nType=Application\nName=Ex\nExec=x\nIcon=x\n";
    }
    auto entry = readDesktopEntry(entryFile);
    ASSERT_TRUE(entry.has_value());
    // The icon must still be the bare name "x", with no path or suffix, or the chooser would not
    // take the way through the theme that is tested here.
    ASSERT_EQ(entry->icon, "x");

    QImage drawn;
    EXPECT_TRUE(testing::finishesWithoutWaitingOn(fifo, [&] {
        ApplicationChooser chooser(QStringLiteral("Choose"),
                                   {{QString::fromStdString(entry->name), QString::fromStdString(entry->icon),
                                     QString::fromStdString(entryFile.string())},
                                    {"Red", "red", "/red.desktop"}});
        chooser.show();
        chooser.grab();
        // Row 0 is the entry whose icon is the FIFO, row 1 the one named "red". Reading row 1
        // shows that the FIFO did not spoil the lookup for its neighbour.
        drawn = chooser.list()->item(1)->icon().pixmap(QSize(24, 24)).toImage();
    })) << "drawing the list waited on the FIFO";
    EXPECT_EQ(drawn.pixelColor(12, 12), QColor(Qt::red)) << "the theme's regular file is drawn";
}

TEST_F(DialogsTest, TheSaveDialogProposesTheNameAndAddsTheJsonSuffix) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString proposed;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // fileNameEdit is the object name of the name field in Qt's own file dialog; a native
        // dialog of the desktop would have no such child.
        proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->setDirectory(folder.path());
        // Given without a suffix, so that "my shift" has to come back as "my shift.json".
        dialog->selectFile(QStringLiteral("my shift"));
        // The Save button's slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto path = ui.runSavePanel(SavePanelRequest{"Dorvo-settings.json", true});
    EXPECT_EQ(proposed, QStringLiteral("Dorvo-settings.json"));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, (folder.path() + QStringLiteral("/my shift.json")).toStdString());

    // Cancelling must give an empty answer and not the proposed name.
    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(ui.runSavePanel(SavePanelRequest{"Dorvo-settings.json", true}).has_value());
}

} // namespace
} // namespace dorvo
