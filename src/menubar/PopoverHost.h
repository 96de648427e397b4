// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

namespace dorvo {

// The window that holds the panel: a frameless popup hanging below the tray item that closes on a click
// outside it or on Escape; or, where the desktop has no tray, a small normal window. Where windows cannot place
// themselves or pop up on their own (the toolkit on Wayland), the popup is an ordinary small window that Escape
// and losing the focus close. It reports each showing and closing, however it happened, once the change is done;
// a window minimised counts as closed, and restored as shown. Main thread only.
class PopoverHost : public QWidget {
    Q_OBJECT
public:
    explicit PopoverHost(QWidget* parent = nullptr);

    // Makes the content on the first showing (the factory's widget gets this host as its parent).
    void setContentFactory(std::function<QWidget*(QWidget* parent)> factory);
    // Hides the popover and deletes its content (which observes the controller) for good.
    void discardContent();
    // While closed: deletes the content and the native window with their pictures; the next showing makes
    // them again. True when there was something to release.
    bool releaseContent();
    bool hasContent() const { return content_ != nullptr; }
    // The content's size in device-independent pixels.
    void setContentSize(QSize size);
    // `didShow` runs after each showing, `didClose` after each closing; the two alternate.
    void setReports(std::function<void()> didShow, std::function<void()> didClose);
    // A normal window with a title bar instead of a popup (no tray to hang from). Set before the first show.
    void setWindowMode(bool windowMode);
    bool windowMode() const { return windowMode_; }
    // Where the window is all the user has of the program: in window mode, Escape and the window manager's close
    // button minimise it instead (the program closing it, or quitting, still closes it).
    void setMinimiseOnClose(bool minimise) { minimiseOnClose_ = minimise; }

    // Shows it hanging below `anchor` (the tray item's global geometry) or, when `anchor` is empty, below
    // the pointer; kept inside the screen's available area either way. A minimised window is restored.
    void popUp(const QRect& anchor);
    // Where the popover goes for `anchor` (or the pointer at `pointer`) on a screen whose free area is
    // `available`.
    static QPoint placement(QSize size, const QRect& anchor, QPoint pointer, const QRect& available);

    // Whether the popover was closed by a mouse press outside it within the last `milliseconds`, and that
    // press lay inside `area`.
    bool closedByPressWithin(int milliseconds, const QRect& area) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The window flags for the popup (not the window mode).
    static Qt::WindowFlags popupFlags();
    // Whether the toolkit runs on Wayland, where a popup needs a parent window of the program's own.
    static bool onWayland();

    void makeContent();
    void scheduleReport();
    void report();

    std::function<QWidget*(QWidget*)> factory_;
    QWidget* content_ = nullptr;
    std::function<void()> didShow_;
    std::function<void()> didClose_;
    bool windowMode_ = false;
    bool minimiseOnClose_ = false;
    bool reportedShown_ = false;
    bool reportPending_ = false;
    QElapsedTimer outsidePress_;
    QPoint outsidePressAt_;
};

} // namespace dorvo
