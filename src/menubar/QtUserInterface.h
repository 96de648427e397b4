// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menubar/ApplicationChooser.h"
#include "platform/Clock.h"
#include "platform/UserInterface.h"
#include "platform/linux/posix/FilePages.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QTimer;
class QWidget;
class QWindow;

namespace dorvo {

class CurrentEventFilter;
class DesktopColorScheme;
class PopoverHost;
class TrayMenu;
class TrayPresence;

// The application object on a Qt desktop: the tray item (StatusNotifierItem or XEmbed, else the panel in a
// small window, which is then Dorvo's face: closing it by hand minimises it), its popover, the settings window, the
// current input event, alerts and open and save dialogs, the light or dark look, and the event loop. Main thread only.
// The views' content comes from the factories set after the controller exists; each factory is called once, on first
// show.
class QtUserInterface : public QObject, public UserInterface {
    Q_OBJECT
public:
    // How long to wait at start for a StatusNotifierWatcher before settling on XEmbed or no tray.
    static constexpr int kTrayWaitMs = 3000;
    // How long the closed panel is kept ready before its widgets and pictures are let go (opening it again
    // sooner is instant; later it is made again, in a few milliseconds).
    static constexpr int kReleaseAfterCloseMs = 20000;
    // How long after a dialog closed (the first launch's suggestion, say) what it used is handed back, once
    // nothing else of Dorvo's is on screen.
    static constexpr int kReleaseAfterModalMs = 2000;

    QtUserInterface(QApplication& app, Clock& clock);
    // `bus` is the session bus (the tray and the settings portal live there).
    QtUserInterface(QApplication& app, Clock& clock, QDBusConnection bus, int trayWaitMs = kTrayWaitMs);
    ~QtUserInterface() override;

    // The panel shown in the popover, made with the popover as parent.
    void setPopoverContent(std::function<QWidget*(QWidget* parent)> factory);
    // The settings window's content, made with the window as parent.
    void setSettingsContent(std::function<QWidget*(QWidget* parent)> factory);
    // What fills the tray item's menu (and keeps it current), made at once; it is let go with the views.
    void setTrayMenuContent(std::function<QObject*(TrayMenu& menu)> factory);
    TrayMenu& trayMenu() { return *trayMenu_; }
    // The applications the open dialog offers, asked each time it opens. (The dialog lists installed
    // applications, not a folder: the request's folder and directory choice do not apply.)
    void setApplicationChoices(std::function<std::vector<ApplicationChoice>()> provider);
    // Brings the panel up as a click on the tray item does (for another launch asking the running one); an
    // open dialog is raised instead, and a panel already shown is raised (restored when minimised).
    void bringUpPanel();

    // Follows the settings window's closing (without a tray the panel comes back then).
    bool eventFilter(QObject* watched, QEvent* event) override;

    // UserInterface.
    void removeArgumentDomain() override;
    void setAccessoryPolicy() override;
    void run(std::function<void()> didFinishLaunching, std::function<void()> willTerminate) override;
    void terminate() override;
    bool isActive() const override;
    void activateIgnoringOtherApps() override;
    std::optional<InputEvent> currentEvent() const override;
    void setAppearance(AppAppearance appearance) override;

    void createStatusItem(double length, std::function<void()> action) override;
    bool hasStatusItem() const override { return hasStatusItem_; }
    void updateStatusItem(const StatusItemPresentation& presentation) override;

    void setupPopover(double width, double height, std::function<void()> didShow,
                      std::function<void()> didClose) override;
    bool popoverShown() const override;
    void showPopover() override;
    void closePopover() override;

    bool settingsWindowExists() const override;
    bool settingsWindowVisible() const override;
    void showSettingsWindow() override;
    void hideSettingsWindow() override;
    void showSettingsPage(SettingsPage page) override;

    AlertResponse runAlert(const AlertRequest& request) override;
    std::optional<std::string> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::string> runSavePanel(const SavePanelRequest& request) override;

    // Inspection, for tests and for main's messages.
    PopoverHost* popoverForTesting() const { return popover_.get(); }
    QWidget* settingsWindowForTesting() const { return settingsWindow_.get(); }
    TrayPresence* trayForTesting() const { return tray_.get(); }
    bool darkForTesting() const { return dark_; }
    // How soon after an outside press a click on the item counts as that same press (a slow test machine
    // needs longer than a person's hand).
    void setSameClickWindowForTesting(int milliseconds) { sameClickMs_ = milliseconds; }
    void setReleaseDelayForTesting(int milliseconds) { releaseAfterCloseMs_ = milliseconds; }
    // Launching has settled and what it alone used was handed back.
    bool launchSettledForTesting() const { return launchSettled_; }

private:
    EventWindow windowOf(QWindow* window) const;
    void itemClicked();
    void settleItem();
    // The tray came or went: move into it, or show the panel in a window.
    void trayChanged();
    // Shows the panel window owed while there is no tray, unless a dialog is open.
    void showOwedPanel();
    // A modal dialog closed.
    void modalEnded();
    // Without a tray, brings the panel back when no other window of Dorvo's is left on screen.
    void panelBackIfAlone();
    void applyLook();
    void finishOnce();
    // Deletes the panel and the settings content while the controller they observe is still alive.
    void releaseViews();
    // Raises the open modal dialog, if any; true when there was one.
    bool raiseModal();
    // Lets the closed panel's content go and hands the freed memory back to the system.
    void releaseClosedPanel();
    // With nothing of Dorvo's on screen: hands back the memory launching, a dialog or a window left behind
    // (freed heap, cached pictures, library and font pages touched since the tray was all there was). While
    // something is shown, it is owed until that goes.
    void releaseWhileIdle();
    // Runs releaseWhileIdle in `ms` milliseconds (sooner if already due sooner).
    void scheduleIdleRelease(int ms);
    bool anythingShown() const;

    QApplication& app_;
    Clock& clock_;
    QDBusConnection bus_;
    // Before the tray, which shows it: the tray goes first.
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<QObject> trayMenuContent_;
    std::unique_ptr<TrayPresence> tray_;
    std::unique_ptr<PopoverHost> popover_;
    std::unique_ptr<QWidget> settingsWindow_;
    std::function<QWidget*(QWidget*)> settingsFactory_;
    std::function<std::vector<ApplicationChoice>()> choices_;
    CurrentEventFilter* filter_ = nullptr;
    DesktopColorScheme* scheme_ = nullptr;

    bool hasStatusItem_ = false;
    std::function<void()> itemAction_;
    std::optional<bool> shownRunning_;
    bool warnedNoTray_ = false;
    // Without a tray, the panel window is owed to the user until it shows.
    bool panelOwed_ = false;
    // The panel window was shown by Dorvo (no tray), not asked for by the user.
    bool panelAutoShown_ = false;
    // The user's panel window stayed open when a tray appeared: it hangs from the tray once closed.
    bool leaveWindowModeOnClose_ = false;
    int sameClickMs_ = 400;
    int releaseAfterCloseMs_ = kReleaseAfterCloseMs;
    QTimer* release_ = nullptr;
    // The file pages resident when the user interface was made, before Dorvo's own launching: what launching
    // touched beyond them is given back once it settled.
    FilePages startPages_;
    // The file pages resident once launching settled: what a closed window gives back is measured against it.
    FilePages launchPages_;
    bool launchSettled_ = false;
    // Something was on screen when memory was to be handed back: it is, once that goes.
    bool idleReleaseOwed_ = false;
    QTimer* idleRelease_ = nullptr;

    AppAppearance appearance_ = AppAppearance::System;
    bool lookApplied_ = false;
    bool dark_ = false;

    int modalDepth_ = 0;
    bool inRun_ = false;
    bool terminating_ = false;
    std::function<void()> willTerminate_;
};

} // namespace dorvo
