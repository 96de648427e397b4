// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PopoverHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace dorvo {

bool PopoverHost::onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

Qt::WindowFlags PopoverHost::popupFlags() {
    return onWayland() ? Qt::WindowFlags(Qt::Window) : (Qt::Popup | Qt::FramelessWindowHint);
}

PopoverHost::PopoverHost(QWidget* parent) : QWidget(parent, popupFlags()) {
    setObjectName(QStringLiteral("DorvoPopover"));
    setWindowTitle(QStringLiteral("Dorvo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (windowMode_ && minimiseOnClose_) {
            showMinimized();
        } else {
            close();
        }
    });
}

void PopoverHost::setContentFactory(std::function<QWidget*(QWidget*)> factory) {
    factory_ = std::move(factory);
}

void PopoverHost::discardContent() {
    hide();
    factory_ = nullptr;
    delete content_;
    content_ = nullptr;
}

bool PopoverHost::releaseContent() {
    if (isVisible() || content_ == nullptr) {
        return false;
    }
    delete content_;
    content_ = nullptr;
    // The window's backing store holds a full picture of the panel.
    destroy();
    return true;
}

void PopoverHost::setContentSize(QSize size) {
    setFixedSize(size);
}

void PopoverHost::setReports(std::function<void()> didShow, std::function<void()> didClose) {
    didShow_ = std::move(didShow);
    didClose_ = std::move(didClose);
}

void PopoverHost::setWindowMode(bool windowMode) {
    if (windowMode == windowMode_) {
        return;
    }
    windowMode_ = windowMode;
    bool visible = isVisible();
    setWindowFlags(windowMode ? Qt::Window : popupFlags());
    if (visible) {
        show();
    }
}

void PopoverHost::makeContent() {
    if (content_ || !factory_) {
        return;
    }
    content_ = factory_(this);
    if (content_) {
        layout()->addWidget(content_);
    }
}

QPoint PopoverHost::placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available) {
    // Hangs below the item (or the pointer), centred on it; flips above when the item sits at the bottom.
    int centreX = anchor.isEmpty() ? pointer.x() : anchor.center().x();
    int below = anchor.isEmpty() ? pointer.y() : anchor.bottom() + 1;
    int above = (anchor.isEmpty() ? pointer.y() : anchor.top()) - size.height();
    int x = centreX - size.width() / 2;
    int y = below + size.height() - 1 > available.bottom() && above >= available.top() ? above : below;
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void PopoverHost::popUp(const QRect& anchor) {
    makeContent();
    QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor.isEmpty() ? pointer : anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (windowMode_) {
        if (!isVisible() && screen) {
            move(screen->availableGeometry().center() - rect().center());
        }
    } else if (screen) {
        move(placement(size(), anchor, pointer, screen->availableGeometry()));
    }
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

bool PopoverHost::closedByPressWithin(int milliseconds, const QRect& area) const {
    if (!outsidePress_.isValid() || outsidePress_.elapsed() > milliseconds) {
        return false;
    }
    return area.contains(outsidePressAt_);
}

void PopoverHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    outsidePress_.invalidate();
    scheduleReport();
}

void PopoverHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    scheduleReport();
}

void PopoverHost::closeEvent(QCloseEvent* event) {
    // The window manager's close button arrives as a spontaneous close; the program's own closing (and the
    // application's quitting) does not.
    if (windowMode_ && minimiseOnClose_ && event->spontaneous()) {
        event->ignore();
        showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

void PopoverHost::mousePressEvent(QMouseEvent* event) {
    // A popup receives the presses outside it too; the press closes it (Qt's handling below).
    if (!windowMode_ && !rect().contains(event->position().toPoint())) {
        outsidePress_.start();
        outsidePressAt_ = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PopoverHost::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!windowMode_) {
        painter.setPen(palette().mid().color());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PopoverHost::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        scheduleReport();
    }
    // The ordinary window that stands for the popup closes when another window takes the focus, as a popup does
    // (a dialog of its own excepted).
    if (event->type() != QEvent::ActivationChange || !onWayland() || windowMode_ || !isVisible() || isActiveWindow()) {
        return;
    }
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || !isAncestorOf(active)) {
        close();
    }
}

void PopoverHost::scheduleReport() {
    if (reportPending_) {
        return;
    }
    reportPending_ = true;
    QTimer::singleShot(0, this, &PopoverHost::report);
}

void PopoverHost::report() {
    reportPending_ = false;
    // A minimised window is out of sight: the panel stops drawing until it is restored.
    bool shown = isVisible() && !isMinimized();
    if (shown == reportedShown_) {
        return;
    }
    reportedShown_ = shown;
    // Copies: a report may replace the callbacks or close the popover again.
    std::function<void()> block = shown ? didShow_ : didClose_;
    if (block) {
        block();
    }
}

} // namespace dorvo
