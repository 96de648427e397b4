// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item, the popover and the settings window.
#include "mascot/DorvoRig.h"
#include "mascot/qt/QPainterCanvas.h"
#include "menubar/PopoverHost.h"
#include "menubar/QtUserInterface.h"
#include "menubar/TrayIcons.h"
#include "menubar/TrayPresence.h"
#include "windows/DorvoSettings.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dorvo {

namespace {
// How far the pointer may have moved between an outside press and a click on the item that is the same press.
constexpr int kSameClickSlop = 8;
constexpr int kTrimAfterLaunchMs = 5000;

// Hands memory that is free inside the allocator's arenas back to the system.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
constexpr int kSettingsSide = 650;
} // namespace

void QtUserInterface::createStatusItem(double, std::function<void()> action) {
    // The item's length is the tray's to choose; the picture is square, in every size a tray asks for.
    hasStatusItem_ = true;
    tray_->setIconThemePath(TrayIcons::themeFolder());
    itemAction_ = std::move(action);
    tray_->whenSettled([this] { settleItem(); });
}

void QtUserInterface::settleItem() {
    tray_->setOnChange([this] { trayChanged(); });
    tray_->show([this] { itemClicked(); });
    trayChanged();
    // Launching leaves freed memory behind (settings read, desktop entries parsed, pictures made) and code it
    // ran once: give it back once the item is up.
    scheduleIdleRelease(kTrimAfterLaunchMs);
}

bool QtUserInterface::anythingShown() const {
    return modalDepth_ > 0 || QApplication::activeModalWidget() != nullptr || popover_->isVisible() ||
           settingsWindowVisible();
}

void QtUserInterface::scheduleIdleRelease(int ms) {
    if (!idleRelease_) {
        idleRelease_ = new QTimer(this);
        idleRelease_->setSingleShot(true);
        connect(idleRelease_, &QTimer::timeout, this, &QtUserInterface::releaseWhileIdle);
    }
    if (!idleRelease_->isActive() || idleRelease_->remainingTime() > ms) {
        idleRelease_->start(ms);
    }
}

void QtUserInterface::releaseWhileIdle() {
    if (anythingShown()) {
        idleReleaseOwed_ = true;
        return;
    }
    idleReleaseOwed_ = false;
    // Pictures the style and dialogs drew with (a dialog's icon, button gradients) are made again when needed.
    QPixmapCache::clear();
    returnFreedMemory();
    if (!launchSettled_) {
        // The code and data only launching needed (reading the settings, the desktop entries, making the
        // pictures) go; what the tray needs from now on comes back on its first use.
        launchSettled_ = true;
        if (!startPages_.empty()) {
            startPages_.dropTouchedSince();
        }
        startPages_ = FilePages();
        launchPages_ = FilePages::snapshot();
        return;
    }
    // The library code and fonts a window was drawn with go too.
    if (!launchPages_.empty()) {
        launchPages_.dropTouchedSince();
    }
}

void QtUserInterface::releaseClosedPanel() {
    if (popover_->isVisible()) {
        return;
    }
    if (popover_->releaseContent()) {
        QPainterCanvas::releaseCachedImages();
        DorvoRig::releaseShared();
    }
    // The library code and fonts the panel was drawn with go too, unless another of Dorvo's windows still shows.
    releaseWhileIdle();
    if (idleReleaseOwed_) {
        returnFreedMemory();
    }
}

void QtUserInterface::trayChanged() {
    // Without a tray the panel's window is all the user has of Dorvo (who may be holding the inhibitor): Escape
    // and the close button minimise it, so it stays in the window list and a launch brings it back. Quitting is
    // the panel's own button.
    popover_->setMinimiseOnClose(!tray_->available());
    if (tray_->available()) {
        // Dorvo moves into the tray. The fallback window goes unless the user opened it; then it stays until
        // closed, and the panel hangs from the tray after that.
        panelOwed_ = false;
        if (!popover_->windowMode()) {
            return;
        }
        // (A window the user minimised was put away: it goes into the tray.)
        if (popoverShown() && !panelAutoShown_) {
            leaveWindowModeOnClose_ = true;
            return;
        }
        popover_->close();
        popover_->setWindowMode(false);
        return;
    }
    // No tray to live in: the panel becomes a small window of its own, so the program stays usable.
    if (!warnedNoTray_) {
        warnedNoTray_ = true;
        std::fputs("Dorvo: the desktop has no system tray; showing the panel in a window.\n", stderr);
    }
    leaveWindowModeOnClose_ = false;
    popover_->setWindowMode(true);
    panelOwed_ = true;
    QTimer::singleShot(0, this, &QtUserInterface::showOwedPanel);
}

void QtUserInterface::showOwedPanel() {
    if (!panelOwed_ || !tray_->settled() || tray_->available()) {
        panelOwed_ = false;
        return;
    }
    // A dialog is open (the first-launch suggestion, say): the panel comes up once it closes.
    if (modalDepth_ > 0 || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    panelOwed_ = false;
    if (popover_->isVisible() || !itemAction_) {
        return;
    }
    panelAutoShown_ = true;
    std::function<void()> action = itemAction_;
    action();
}

void QtUserInterface::modalEnded() {
    --modalDepth_;
    panelBackIfAlone();
    if (modalDepth_ == 0) {
        // The dialog is gone; what it used (its window's pictures, fonts, code) goes back once nothing is shown.
        scheduleIdleRelease(kReleaseAfterModalMs);
    }
}

void QtUserInterface::panelBackIfAlone() {
    if (modalDepth_ > 0 || !tray_->settled() || tray_->available()) {
        return;
    }
    // Without a tray, no window left on screen would leave Dorvo invisible: once whatever led here has
    // happened (a dialog opening the settings window, say), the panel comes back unless another window is up.
    QTimer::singleShot(0, this, [this] {
        if (tray_->available() || popover_->isVisible() || (settingsWindow_ && settingsWindow_->isVisible())) {
            return;
        }
        panelOwed_ = true;
        showOwedPanel();
    });
}

bool QtUserInterface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == settingsWindow_.get() && event->type() == QEvent::Hide) {
        panelBackIfAlone();
        if (idleReleaseOwed_) {
            scheduleIdleRelease(kReleaseAfterModalMs);
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtUserInterface::itemClicked() {
    // While a dialog is open the program waits for it; the click brings it forward.
    if (raiseModal() || modalDepth_ > 0) {
        return;
    }
    // The press that closed the popover may have been on the item itself, and the tray then reports it as a
    // click too: that click only closes, it must not open the popover again. An XEmbed item knows where it
    // is; a StatusNotifierItem does not, so there the pointer has to be still where the press was.
    QRect item = tray_->geometry();
    if (item.isEmpty()) {
        QPoint pointer = QCursor::pos();
        item = QRect(pointer - QPoint(kSameClickSlop, kSameClickSlop), QSize(2, 2) * kSameClickSlop + QSize(1, 1));
    }
    if (!popover_->isVisible() && popover_->closedByPressWithin(sameClickMs_, item)) {
        return;
    }
    if (itemAction_) {
        std::function<void()> action = itemAction_;
        action();
    }
}

void QtUserInterface::bringUpPanel() {
    if (raiseModal() || modalDepth_ > 0) {
        return;
    }
    // The user asked for it: it is theirs, and stays when a tray appears.
    panelAutoShown_ = false;
    if (popoverShown()) {
        activateIgnoringOtherApps();
        return;
    }
    if (itemAction_) {
        std::function<void()> action = itemAction_;
        action();
    }
}

void QtUserInterface::updateStatusItem(const StatusItemPresentation& presentation) {
    if (!hasStatusItem_) {
        return;
    }
    // The picture changes only with the running state; sending it again on every refresh would make the
    // tray host redraw for nothing.
    if (shownRunning_ != presentation.running) {
        shownRunning_ = presentation.running;
        tray_->setIcon(TrayIcons::icon(presentation.running),
                       TrayIcons::itemIconName(presentation.running, qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
    }
    // The texts too go out only when they change: the 15-second reconcile refreshes the item each time.
    QString tooltip = QString::fromStdString(presentation.tooltip);
    QString label = QString::fromStdString(presentation.accessibilityLabel);
    tray_->setTexts(tooltip, label);
    if (popover_->accessibleName() != label) {
        popover_->setAccessibleName(label);
    }
    QString windowTip = popover_->windowMode() ? tooltip : QString();
    if (popover_->toolTip() != windowTip) {
        popover_->setToolTip(windowTip);
    }
}

void QtUserInterface::setupPopover(double width, double height, std::function<void()> didShow,
                                   std::function<void()> didClose) {
    popover_->setContentSize(QSize(qRound(width), qRound(height)));
    if (!release_) {
        release_ = new QTimer(this);
        release_->setSingleShot(true);
        connect(release_, &QTimer::timeout, this, &QtUserInterface::releaseClosedPanel);
    }
    popover_->setReports(
        [this, didShow = std::move(didShow)] {
            release_->stop();
            if (didShow) {
                didShow();
            }
        },
        [this, didClose = std::move(didClose)] {
            release_->start(releaseAfterCloseMs_);
            panelAutoShown_ = false;
            if (leaveWindowModeOnClose_ && tray_->available()) {
                leaveWindowModeOnClose_ = false;
                popover_->setWindowMode(false);
            }
            if (didClose) {
                didClose();
            }
        });
}

bool QtUserInterface::popoverShown() const {
    // A minimised panel window is not in sight: opening it restores it.
    return popover_ && popover_->isVisible() && !popover_->isMinimized();
}

void QtUserInterface::showPopover() {
    if (popoverShown()) {
        return;
    }
    popover_->popUp(tray_->geometry());
}

void QtUserInterface::closePopover() {
    if (popoverShown()) {
        popover_->close();
    }
}

bool QtUserInterface::settingsWindowExists() const {
    return settingsWindow_ != nullptr;
}

bool QtUserInterface::settingsWindowVisible() const {
    return settingsWindow_ && settingsWindow_->isVisible();
}

void QtUserInterface::showSettingsWindow() {
    if (!settingsWindow_) {
        // Made once; its close button only hides it, so the content (and its selected tab) is kept.
        settingsWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        settingsWindow_->setObjectName(QStringLiteral("DorvoSettingsWindow"));
        settingsWindow_->setWindowTitle(QStringLiteral("Dorvo — Settings"));
        settingsWindow_->setFixedSize(kSettingsSide, kSettingsSide);
        settingsWindow_->installEventFilter(this);
        auto* layout = new QVBoxLayout(settingsWindow_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        if (settingsFactory_) {
            if (QWidget* content = settingsFactory_(settingsWindow_.get())) {
                layout->addWidget(content);
            }
        }
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen) {
            QRect available = screen->availableGeometry();
            settingsWindow_->move(available.center() - settingsWindow_->rect().center());
        }
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void QtUserInterface::showSettingsPage(SettingsPage page) {
    showSettingsWindow();
    if (auto* settings = settingsWindow_->findChild<DorvoSettings*>()) {
        settings->showPage(page);
    }
}

void QtUserInterface::hideSettingsWindow() {
    if (settingsWindow_) {
        settingsWindow_->hide();
    }
}

} // namespace dorvo
