// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/QtUserInterface.h"

#include "menubar/ApplicationChooser.h"
#include "menubar/CurrentEventFilter.h"
#include "menubar/DesktopColorScheme.h"
#include "menubar/ModalDialogs.h"
#include "menubar/PopoverHost.h"
#include "menubar/TrayMenu.h"
#include "menubar/TrayPresence.h"
#include "windows/DorvoPalette.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace dorvo {

// Sets up the tray, popover, input filter and look when constructed, then runs the event loop
// between a launch block and a termination block. Terminating, Qt's own quit signal and the loop's
// return all lead to finishOnce, which lets the termination block run once per run; the views are
// deleted after it. Look changes, whether set by the program or by the desktop, meet in applyLook.
// The dialog methods raise modalDepth_ before opening and call modalEnded once the dialog is done.
QtUserInterface::QtUserInterface(QApplication& app, Clock& clock)
    : QtUserInterface(app, clock, QDBusConnection::sessionBus()) {}

QtUserInterface::QtUserInterface(QApplication& app, Clock& clock, QDBusConnection bus, int trayWaitMs)
    : app_(app), clock_(clock), bus_(bus), startPages_(FilePages::snapshot()) {
    // The tray's wait starts now, so that by the end of launching it has usually settled.
    tray_ = std::make_unique<TrayPresence>(bus_, trayWaitMs);
    trayMenu_ = std::make_unique<TrayMenu>();
    tray_->setMenu(trayMenu_.get());
    popover_ = std::make_unique<PopoverHost>();
    filter_ = new CurrentEventFilter(
        clock_, [this](QWindow* window) { return windowOf(window); }, this);
    app_.installEventFilter(filter_);
    scheme_ = new DesktopColorScheme(bus_, this);
    connect(scheme_, &DesktopColorScheme::changed, this, [this] {
        if (appearance_ == AppAppearance::System) {
            applyLook();
        }
    });
    connect(&app_, &QCoreApplication::aboutToQuit, this, &QtUserInterface::finishOnce);
}

QtUserInterface::~QtUserInterface() {
    // The filter is a child of this object, so it outlives the popover and settings window
    // members. Its callback reads both through windowOf, so it must stop receiving events before
    // they are destroyed.
    app_.removeEventFilter(filter_);
}

void QtUserInterface::setPopoverContent(std::function<QWidget*(QWidget*)> factory) {
    popover_->setContentFactory(std::move(factory));
}

void QtUserInterface::setSettingsContent(std::function<QWidget*(QWidget*)> factory) {
    settingsFactory_ = std::move(factory);
}

void QtUserInterface::setTrayMenuContent(std::function<QObject*(TrayMenu&)> factory) {
    // The old content goes before the factory runs, so two fillers never share the menu. A null
    // factory just leaves it without content.
    trayMenuContent_.reset();
    if (factory) {
        trayMenuContent_.reset(factory(*trayMenu_));
    }
}

void QtUserInterface::setApplicationChoices(std::function<std::vector<ApplicationChoice>()> provider) {
    choices_ = std::move(provider);
}

void QtUserInterface::removeArgumentDomain() {
    // Nothing to drop: settings live only in Dorvo's own file, and no command-line argument can overlay
    // them (main refuses every argument before anything else runs).
}

void QtUserInterface::setAccessoryPolicy() {
    // A tray program: closing its last window (the settings window, a dialog) must not end it.
    app_.setQuitOnLastWindowClosed(false);
}

void QtUserInterface::run(std::function<void()> didFinishLaunching, std::function<void()> willTerminate) {
    willTerminate_ = std::move(willTerminate);
    terminating_ = false;
    inRun_ = true;
    // The zero timer fires only once the loop is turning, so the launch block can itself quit or
    // open dialogs. If termination came first, the block is skipped.
    QTimer::singleShot(0, this, [this, block = std::move(didFinishLaunching)] {
        if (block && !terminating_) {
            block();
        }
    });
    QApplication::exec();
    // Does nothing when aboutToQuit or terminate already ran the block; otherwise it runs here,
    // while the views still exist.
    finishOnce();
    releaseViews();
    inRun_ = false;
    willTerminate_ = nullptr;
}

void QtUserInterface::terminate() {
    finishOnce();
    QCoreApplication::quit();
}

void QtUserInterface::finishOnce() {
    if (terminating_ || !inRun_) {
        return;
    }
    // Set before the block runs, so a block that calls terminate comes back here and returns at
    // once instead of running twice.
    terminating_ = true;
    // A copy: the block may drop the last owner of whatever holds it.
    std::function<void()> block = willTerminate_;
    if (block) {
        block();
    }
}

void QtUserInterface::releaseViews() {
    trayMenuContent_.reset();
    settingsWindow_.reset();
    popover_->discardContent();
}

bool QtUserInterface::isActive() const {
    // A shown popover holds the pointer and keyboard grab, so the program has the user's input even when
    // the window manager's focus is elsewhere.
    return QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activePopupWidget() != nullptr;
}

void QtUserInterface::activateIgnoringOtherApps() {
    // An open modal dialog blocks input to the other windows, so raising one of those would be no
    // use.
    if (raiseModal()) {
        return;
    }
    QWidget* target = nullptr;
    if (popover_ && popover_->isVisible()) {
        target = popover_.get();
    } else if (settingsWindow_ && settingsWindow_->isVisible()) {
        target = settingsWindow_.get();
    }
    if (target) {
        // Qt counts a minimised window as visible, so it can be the target. Clearing only this bit
        // keeps a maximised state.
        if (target->isMinimized()) {
            target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
        }
        target->raise();
        target->activateWindow();
    }
}

bool QtUserInterface::raiseModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        return false;
    }
    modal->raise();
    modal->activateWindow();
    return true;
}

std::optional<InputEvent> QtUserInterface::currentEvent() const {
    return filter_->current();
}

EventWindow QtUserInterface::windowOf(QWindow* window) const {
    if (!window) {
        return EventWindow::None;
    }
    if (popover_ && popover_->windowHandle() == window) {
        return EventWindow::Popover;
    }
    if (settingsWindow_ && settingsWindow_->windowHandle() == window) {
        return EventWindow::Settings;
    }
    return EventWindow::Other;
}

void QtUserInterface::setAppearance(AppAppearance appearance) {
    appearance_ = appearance;
    applyLook();
}

void QtUserInterface::applyLook() {
    bool dark = appearance_ == AppAppearance::Dark || (appearance_ == AppAppearance::System && scheme_->prefersDark());
    // Changing from System on a dark desktop to Dark gives dark again, so the palette is left
    // alone. dark_ starts false, so without lookApplied_ a first light look would never be
    // applied.
    if (lookApplied_ && dark == dark_) {
        return;
    }
    lookApplied_ = true;
    dark_ = dark;
    applyDorvoPalette(app_, dark);
}

AlertResponse QtUserInterface::runAlert(const AlertRequest& request) {
    ++modalDepth_;
    AlertResponse response = ModalDialogs::runAlert(request);
    modalEnded();
    return response;
}

std::optional<std::string> QtUserInterface::runOpenPanel(const OpenPanelRequest& request) {
    std::vector<ApplicationChoice> choices = choices_ ? choices_() : std::vector<ApplicationChoice>{};
    ++modalDepth_;
    std::optional<std::string> answer;
    {
        // The inner scope destroys the chooser before modalEnded runs. Accepting with an empty
        // path counts as no answer, like cancelling.
        ApplicationChooser chooser(QString::fromStdString(request.title), std::move(choices));
        if (chooser.exec() == QDialog::Accepted && !chooser.chosenPath().isEmpty()) {
            answer = chooser.chosenPath().toStdString();
        }
    }
    modalEnded();
    return answer;
}

std::optional<std::string> QtUserInterface::runSavePanel(const SavePanelRequest& request) {
    ++modalDepth_;
    std::optional<QString> path = ModalDialogs::runSaveDialog(request);
    modalEnded();
    if (!path) {
        return std::nullopt;
    }
    return path->toStdString();
}

} // namespace dorvo
