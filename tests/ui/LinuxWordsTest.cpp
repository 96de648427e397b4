// SPDX-License-Identifier: GPL-3.0-or-later
// What Dorvo says and where he leads on a Linux desktop: the login buttons open his own Power & login page
// (a folder in the file manager is no setting), which itself offers no button back to itself; the panel, the
// settings and the statuses name no macOS place; the permission prompt tells XTEST present from missing,
// shortcuts read "Ctrl+Alt+W" while the settings file keeps "⌃⌥W", and the app that finishes a shift is named
// by its desktop entry's Name=. The controller runs on the simulated platform with the Linux texts and the
// real desktop-entry workspace; the settings window is the real one on the test's X server.
#include "engine/AppDelegate.h"
#include "menubar/AlignedMenuTrigger.h"
#include "menubar/DorvoPanel.h"
#include "menubar/PanelText.h"
#include "platform/linux/LinuxPlatformTexts.h"
#include "platform/linux/qt/DesktopWorkspace.h"
#include "platform/sim/SimPlatform.h"
#include "settings/SettingsStore.h"
#include "support/MacWords.h"
#include "support/PlatformParts.h"
#include "windows/DorvoPalette.h"
#include "windows/DorvoSettings.h"
#include "windows/DorvoTypography.h"
#include "windows/PowerLoginTab.h"
#include "windows/SettingsControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

// Every text `root` and its children show: labels, button titles, list entries and accessible names.
QStringList shownTexts(QWidget* root) {
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        texts << widget->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* menu = qobject_cast<AlignedMenuTrigger*>(widget)) {
            texts << menu->titles() << menu->label();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i) {
                texts << list->itemText(i);
            }
        } else if (auto* text = qobject_cast<PanelText*>(widget)) {
            texts << text->text();
        }
    }
    texts.removeAll(QString());
    return texts;
}

class LinuxWordsTest : public ::testing::Test {
protected:
    LinuxWordsTest() {
        sim.texts() = linuxPlatformTexts(folder.path().toStdString() + "/autostart", applications);
        sim.loginItems().setHasSystemSettings(false);
    }

    // An applications folder with one entry, whose file name is not the name it shows.
    static std::string prepareApplications(const QTemporaryDir& folder) {
        const QString path = folder.path() + QStringLiteral("/applications");
        QDir().mkpath(path);
        QFile entry(path + QStringLiteral("/org.gnome.TextEditor.desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gnome-text-editor\n");
        return path.toStdString();
    }

    void launch() {
        controller = AppDelegate::create(platform);
        controller->applicationDidFinishLaunching();
        sim.runLoop().runDue();
    }

    // A genuine click in the panel (opening it), as the user's press of one of its buttons.
    void clickInPanel() {
        sim.advance(0.01);
        if (!sim.userInterface().popoverShown()) {
            sim.userInterface().showPopover();
        }
        sim.userInterface().clickIn(EventWindow::Popover);
    }

    void setPreferences(const std::function<void(Preferences&)>& change) {
        Preferences preferences = controller->preferences();
        change(preferences);
        controller->setPreferences(preferences);
    }

    // The Shift page in a settings window of its own, scrolled to the note that reads `note`, saved for looking at.
    void saveShiftPageAt(const QString& note, const QString& file, bool dark = false) {
        applyDorvoPalette(*qApp, dark);
        DorvoSettings settings(controller);
        settings.show();
        QApplication::processEvents();
        QLabel* found = nullptr;
        for (auto* label : settings.page(0)->widget()->findChildren<QLabel*>()) {
            if (label->text() == note) {
                found = label;
            }
        }
        ASSERT_NE(found, nullptr) << note.toStdString();
        saveShiftPage(settings, found, file);
        applyDorvoPalette(*qApp, false);
    }

    // Renders the settings window at two pixels per point, with the Shift page scrolled to `row` (to its end when
    // null), into the temporary folder and, when DORVO_UPDATE_SCREENSHOTS is set, into docs/screenshots.
    static void saveShiftPage(DorvoSettings& settings, QWidget* row, const QString& file) {
        QScrollArea* page = settings.page(0);
        if (row == nullptr) {
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        } else {
            page->ensureWidgetVisible(row, 0, 120);
        }
        QApplication::processEvents();
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        QImage shot(settings.size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        settings.render(&shot);
        shot.save(QDir::temp().filePath(file));
        if (std::getenv("DORVO_UPDATE_SCREENSHOTS") != nullptr && std::getenv("DORVO_SOURCE_DIR") != nullptr) {
            const QString docs =
                QString::fromUtf8(std::getenv("DORVO_SOURCE_DIR")) + QStringLiteral("/docs/screenshots");
            ASSERT_TRUE(shot.save(docs + QStringLiteral("/") + file));
        }
    }

    QTemporaryDir folder;
    std::string applications = prepareApplications(folder);
    SimPlatform sim;
    DesktopWorkspace workspace{nullptr, {applications}};
    Platform platform = testing::withParts(sim.platform(), {.workspace = &workspace});
    std::shared_ptr<AppDelegate> controller;
};

TEST_F(LinuxWordsTest, LoginButtonsPermissionTextsShortcutsAndAppNamesSpeakLinux) {
    struct Case {
        std::string name;
        std::function<void()> act;
        std::function<void()> check;
    };
    auto& ui = sim.userInterface();
    auto ledToPowerAndLogin = [&] {
        EXPECT_EQ(ui.shownSettingsPage(), std::optional(SettingsPage::LaunchAtLogin));
        EXPECT_TRUE(ui.settingsWindowVisible());
        EXPECT_EQ(sim.loginItems().settingsOpened(), 0) << "the autostart folder is not opened";
        EXPECT_FALSE(ui.popoverShown());
    };
    auto lastAlert = [&] { return ui.alerts().back(); };
    auto resetWindows = [&] {
        ui.hideSettingsWindow();
        ui.closePopover();
    };

    // The first-launch suggestion's "Open login settings" (answered before launching: it comes 0.7 s after).
    ui.queueAlertResponse(AlertResponse{1000, false});
    launch();
    sim.advance(1);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts().front().buttons.front(), "Open login settings");
    ledToPowerAndLogin();

    const std::vector<Case> cases = {
        {"panel's Launch at login",
         [&] {
             resetWindows();
             clickInPanel();
             controller->openLoginSettings();
         },
         ledToPowerAndLogin},
        {"settings tip's Open login settings",
         [&] {
             resetWindows();
             controller->openSettings();
             sim.advance(0.01);
             ui.clickIn(EventWindow::Settings);
             controller->openLoginSettings();
         },
         ledToPowerAndLogin},
        {"permission prompt without XTEST",
         [&] {
             sim.accessibility().setTrusted(false);
             ui.queueAlertResponse(AlertResponse{1001, false});
             controller->showPermission();
         },
         [&] {
             EXPECT_NE(lastAlert().informativeText.find("this display does not offer it"), std::string::npos)
                 << lastAlert().informativeText;
             EXPECT_EQ(lastAlert().buttons, (std::vector<std::string>{"Check again", "Cancel"}));
         }},
        {"permission prompt with XTEST",
         [&] {
             sim.accessibility().setTrusted(true);
             ui.queueAlertResponse(AlertResponse{1000, false});
             controller->showPermission();
         },
         [&] {
             EXPECT_NE(lastAlert().informativeText.find("this display offers it: there is no permission to grant"),
                       std::string::npos)
                 << lastAlert().informativeText;
             EXPECT_EQ(lastAlert().informativeText.find("does not offer"), std::string::npos);
             EXPECT_EQ(lastAlert().buttons, (std::vector<std::string>{"OK"}));
         }},
        {"shortcut ⌃⌥W",
         [&] {
             clickInPanel();
             controller->armFromPanel();
             setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
         },
         [&] { EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+W anywhere to activate or pause Dorvo."); }},
        {"shortcut ⌃⌥Space", [&] { setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionSpace; }); },
         [&] { EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+Space anywhere to activate or pause Dorvo."); }},
        {"shortcut ⌃⌥⇧W", [&] { setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionShiftW; }); },
         [&] {
             EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+Shift+W anywhere to activate or pause Dorvo.");
             // The settings file keeps the value as it always stored it.
             EXPECT_EQ(SettingsStore::loadPreferences(sim.defaults()).hotkey, Shortcut::ControlOptionShiftW);
         }},
        {"finish when app quits",
         [&] { setPreferences([](Preferences& p) { p.endWithApp = "org.gnome.TextEditor"; }); },
         [&] { EXPECT_EQ(controller->completionAppName(), "Text Editor"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        c.check();
    }
}

TEST_F(LinuxWordsTest, TheSettingsWindowShowsLinuxShortcutsAndLeadsToTheLoginSwitch) {
    applyDorvoPalette(*qApp, false);
    launch();
    // Armed, so that the shortcut's status line names the key.
    clickInPanel();
    controller->armFromPanel();
    DorvoSettings settings(controller);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.activateWindow();

    ChoiceList* shortcut = nullptr;
    for (auto* list : settings.page(0)->widget()->findChildren<ChoiceList*>()) {
        if (list->accessibleName() == QStringLiteral("Shortcut")) {
            shortcut = list;
        }
    }
    ASSERT_NE(shortcut, nullptr);
    QStringList shown;
    for (int i = 0; i < shortcut->count(); ++i) {
        shown << shortcut->itemText(i);
    }
    EXPECT_EQ(shown, (QStringList{"None", "Ctrl+Alt+W", "Ctrl+Alt+Space", "Ctrl+Alt+Shift+W"}));

    // Choosing "Ctrl+Alt+Space" stores the value the settings file has always held.
    sim.advance(0.01);
    sim.userInterface().clickIn(EventWindow::Settings);
    emit shortcut->activated(shown.indexOf(QStringLiteral("Ctrl+Alt+Space")));
    EXPECT_EQ(controller->preferences().hotkey, Shortcut::ControlOptionSpace);
    settings.refresh();
    EXPECT_EQ(shortcut->currentText(), QStringLiteral("Ctrl+Alt+Space"));
    // The page at the shortcut row, for the documentation (the status line reads the same words).
    EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+Space anywhere to activate or pause Dorvo.");
    saveShiftPage(settings, nullptr, QStringLiteral("settings-shortcut-linux.png"));

    // Led to the login switch: the Power & login page, the switch in view and focused.
    settings.showPage(SettingsPage::LaunchAtLogin);
    QApplication::processEvents();
    EXPECT_EQ(settings.selectedTab(), 4);
    QCheckBox* toggle = nullptr;
    for (auto* box : settings.page(4)->widget()->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Launch Dorvo at login")) {
            toggle = box;
        }
    }
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(settings.focusWidget(), toggle);
}

// On a Wayland session where the compositor offers nothing (weston's answers), the settings say what the user
// would otherwise find out by trial: every kind of input counts alike or not at all, no global shortcut can
// be had, and rules that need the app in front cannot act. On X11 none of these notes shows.
TEST_F(LinuxWordsTest, OnABareWaylandSessionTheSettingsSayWhatCannotWork) {
    const std::string pointerWhy = "This Wayland desktop offers Dorvo no way to move the pointer.";
    const std::string idleWhy = "This Wayland desktop reports no idle time.";
    const std::string frontWhy = "The compositor does not say which window is in front.";
    auto settingsNotes = [this] {
        DorvoSettings settings(controller);
        QStringList notes;
        for (int page : {0, 3}) {
            for (auto* label : settings.page(page)->widget()->findChildren<QLabel*>()) {
                notes << label->text();
            }
        }
        return notes;
    };

    launch();
    clickInPanel();
    controller->armFromPanel();
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    // The give-way stepper acts where the session reports input, and is greyed out where it does not.
    auto giveWayEditable = [this] {
        DorvoSettings settings(controller);
        for (auto* stepper : settings.page(0)->widget()->findChildren<SettingsStepper*>()) {
            if (stepper->accessibleName() == QStringLiteral("Give way after input")) {
                return stepper->isEnabled();
            }
        }
        ADD_FAILURE() << "no give-way stepper";
        return false;
    };
    EXPECT_TRUE(giveWayEditable());
    const QStringList x11 = settingsNotes();
    EXPECT_FALSE(x11.join('\n').contains(QString::fromStdString(idleWhy)));
    EXPECT_FALSE(x11.join('\n').contains(QString::fromStdString(frontWhy)));
    EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+W anywhere to activate or pause Dorvo.");

    useWaylandSessionTexts(sim.texts(), false, MechanismStatus::unavailable("", pointerWhy),
                           MechanismStatus::unavailable("", idleWhy),
                           MechanismStatus::unavailable("zwlr_foreign_toplevel_manager_v1", frontWhy));
    sim.hotKeys().setAvailable(false);
    sim.accessibility().setPointerMechanism(false);
    controller->registerShortcut();
    const QStringList wayland = settingsNotes();
    EXPECT_TRUE(wayland.contains(QString::fromStdString(sim.texts().giveWayNote))) << wayland.join('\n').toStdString();
    EXPECT_TRUE(sim.texts().giveWayNote.starts_with(idleWhy)) << sim.texts().giveWayNote;
    EXPECT_FALSE(giveWayEditable());
    EXPECT_TRUE(wayland.contains(QString::fromStdString(frontWhy))) << wayland.join('\n').toStdString();
    EXPECT_TRUE(wayland.contains(QString::fromStdString(sim.texts().shortcutUnavailable)))
        << wayland.join('\n').toStdString();
    EXPECT_EQ(controller->shortcutStatus(), sim.texts().shortcutUnavailable);
    saveShiftPageAt(QString::fromStdString(sim.texts().giveWayNote), QStringLiteral("settings-shift-wayland.png"));

    // The shift in "Wiggle" works without nudging, and the prompt explains with the compositor's reason.
    setPreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
    clickInPanel();
    controller->toggleRunning();
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(controller->statusText(),
              "Dorvo's on the clock without nudging: this Wayland desktop lets no app move the pointer.");
    EXPECT_EQ(sim.powerManagement().held().size(), 1u);
    controller->showPermission();
    ASSERT_FALSE(sim.userInterface().alerts().empty());
    EXPECT_TRUE(sim.userInterface().alerts().back().informativeText.starts_with(pointerWhy))
        << sim.userInterface().alerts().back().informativeText;
}

// On GNOME the shortcut becomes one of GNOME's own: the Shift page says so with a button, and only its click
// sets the shortcut up (the button then goes).
TEST_F(LinuxWordsTest, OnGnomeTheShortcutWaitsForTheSettingsButton) {
    launch();
    clickInPanel();
    controller->armFromPanel();
    sim.hotKeys().setNeedsAgreement(true);
    setPreferences([](Preferences& p) { p.hotkey = Shortcut::ControlOptionW; });
    DorvoSettings settings(controller);
    settings.show(); // a hidden window catches up only when shown
    QWidget* page = settings.page(0)->widget();
    QPushButton* agree = nullptr;
    for (auto* button : page->findChildren<QPushButton*>()) {
        if (button->text() == QString::fromStdString(sim.texts().shortcutAgreementButton)) {
            agree = button;
        }
    }
    ASSERT_NE(agree, nullptr);
    EXPECT_EQ(agree->text(), "Add to GNOME's Shortcuts");
    EXPECT_TRUE(agree->isVisibleTo(page));
    EXPECT_EQ(controller->shortcutStatus(), sim.texts().shortcutAgreementText);
    EXPECT_FALSE(sim.hotKeys().isRegistered(13, 0x1800));
    saveShiftPageAt(QString::fromStdString(sim.texts().shortcutAgreementText),
                    QStringLiteral("settings-shift-gnome.png"));
    saveShiftPageAt(QString::fromStdString(sim.texts().shortcutAgreementText),
                    QStringLiteral("settings-shift-gnome-dark.png"), true);

    agree->click();
    EXPECT_TRUE(sim.hotKeys().isRegistered(13, 0x1800));
    EXPECT_EQ(controller->shortcutStatus(), "Press Ctrl+Alt+W anywhere to activate or pause Dorvo.");
    EXPECT_FALSE(agree->isVisibleTo(page));
}

// The panel, every settings page and the statuses a shift can show name no macOS place, feature or way (the
// Accessibility permission, Low Power Mode, sleep assertions): on X11 the permission is XTEST, the power guard is
// the power-saver profile and the holds are inhibitors. The macOS table itself shows the list finds them.
TEST_F(LinuxWordsTest, ThePanelTheSettingsAndTheStatusesNameNoMacPlace) {
    launch();
    clickInPanel();
    controller->armFromPanel();
    QStringList texts;
    auto look = [&] {
        DorvoSettings settings(controller);
        for (int page = 0; page < 6; ++page) {
            texts << shownTexts(settings.page(page)->widget());
        }
        DorvoPanel panel(controller, dorvoAccent());
        texts << shownTexts(&panel);
        for (const std::string& status :
             {controller->statusText(), controller->diagnostics(), controller->loginStatus(),
              controller->shortcutStatus(), controller->settingsMessage(), controller->sessionSummary()}) {
            texts << QString::fromStdString(status);
        }
    };
    // "Quiet keep awake": the panel says the permission is not needed, and the diagnostics count inhibitors.
    look();
    EXPECT_TRUE(texts.contains(QStringLiteral("No XTEST needed"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pause while the power-saver profile is on")));
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Active sleep inhibitors: 0")));
    // "Wiggle" on a display without XTEST: the panel's button, and the status of a shift that waits for it.
    sim.accessibility().setTrusted(false);
    setPreferences([](Preferences& p) { p.mode = Mode::Wiggle; });
    controller->activate(std::nullopt);
    EXPECT_EQ(controller->statusText(), "XTEST required to move the pointer.");
    look();
    EXPECT_TRUE(texts.contains(QStringLiteral("Check for XTEST"))) << texts.join('\n').toStdString();
    // The power-saver profile holds the shift back.
    sim.powerSources().setLowPowerMode(true);
    controller->reconcile(sim.clock().now());
    EXPECT_EQ(controller->statusText(), "The power-saver profile is on.");
    look();

    int found = 0;
    for (const QString& text : texts) {
        for (const std::string& word : dorvo::testing::kMacWords) {
            if (text.contains(QString::fromStdString(word))) {
                ++found;
                ADD_FAILURE() << '"' << text.toStdString() << "\" names " << word;
            }
        }
    }
    EXPECT_EQ(found, 0);
}

// On Linux Dorvo's own switch is the login setting: the Power & login page has no button that would only show
// the same page again, and its tip points at the switch.
TEST_F(LinuxWordsTest, ThePowerAndLoginPageOffersNoButtonBackToItself) {
    launch();
    DorvoSettings settings(controller);
    QWidget* page = settings.page(4)->widget();
    QStringList buttons;
    for (auto* button : page->findChildren<QPushButton*>()) {
        buttons << button->text();
    }
    EXPECT_FALSE(buttons.contains(QStringLiteral("Open login settings"))) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Don't show again"))) << buttons.join(", ").toStdString();
    EXPECT_TRUE(shownTexts(page).contains(
        QStringLiteral("Turn on Launch Dorvo at login below. He'll open on smoko until you activate him.")));

    // Where the system has a login page of its own, both buttons lead there.
    sim.loginItems().setHasSystemSettings(true);
    DorvoSettings elsewhere(controller);
    int open = 0;
    for (auto* button : elsewhere.page(4)->widget()->findChildren<QPushButton*>()) {
        open += button->text() == QStringLiteral("Open login settings") ? 1 : 0;
    }
    EXPECT_EQ(open, 2);
}

// "Add ChatGPT" adds a rule only for a ChatGPT desktop app that is installed, found by its Linux names (the
// entry's ID, the ID's last part or its Name=); without one it says so and adds nothing.
TEST_F(LinuxWordsTest, AddChatGPTFindsAnInstalledEntryOrAddsNothing) {
    launch();
    clickInPanel();
    controller->armFromPanel();
    controller->addChatGPTRule();
    EXPECT_TRUE(controller->preferences().rules.empty());
    EXPECT_EQ(controller->settingsMessage(), sim.texts().chatGPTMissing);
    EXPECT_NE(controller->settingsMessage().find("no rule was added"), std::string::npos);

    struct Case {
        const char* file;
        const char* entry;
        const char* identifier;
    };
    const Case cases[] = {
        // Found by Name=, whatever the file is called.
        {"chat-wrapper.desktop", "Name=ChatGPT\nExec=chat-wrapper\n", "desktop.chat-wrapper"},
        // Found by the last part of a reverse-DNS ID.
        {"io.github.example.ChatGPT.desktop", "Name=Chat\nExec=chat\n", "io.github.example.ChatGPT"},
        // Found by a bare ID.
        {"chatgpt-desktop.desktop", "Name=Chat Desktop\nExec=chat\n", "desktop.chatgpt-desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QString::fromStdString(applications) + QStringLiteral("/") + QLatin1String(c.file);
        {
            QFile entry(path);
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(QByteArray("[Desktop Entry]\nType=Application\n") + c.entry);
        }
        setPreferences([](Preferences& p) { p.rules.clear(); });
        controller->addChatGPTRule();
        ASSERT_EQ(controller->preferences().rules.size(), 1u);
        EXPECT_EQ(controller->preferences().rules[0].name, "ChatGPT");
        EXPECT_EQ(controller->preferences().rules[0].bundleID, c.identifier);
        EXPECT_EQ(controller->settingsMessage(), sim.texts().chatGPTRuleAdded);
        QFile::remove(path);
    }
    // A name that only contains ChatGPT is another app.
    {
        QFile entry(QString::fromStdString(applications) + QStringLiteral("/org.example.ChatGPTHelper.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=ChatGPT Helper\nExec=helper\n");
    }
    setPreferences([](Preferences& p) { p.rules.clear(); });
    controller->addChatGPTRule();
    EXPECT_TRUE(controller->preferences().rules.empty());
    EXPECT_EQ(controller->settingsMessage(), sim.texts().chatGPTMissing);
}

} // namespace
} // namespace dorvo
