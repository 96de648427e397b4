// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11ScreenSaverWatch.h"

#include "platform/linux/x11/X11ServerLoss.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace dorvo {

X11ScreenSaverWatch::X11ScreenSaverWatch(const QByteArray& displayName, QObject* parent) : QObject(parent) {
    display_ = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (display_ == nullptr) {
        return;
    }
    XSetIOErrorExitHandler(
        display_,
        [](Display*, void* self) {
            X11ServerLoss::connectionLost();
            // The program goes on without this server (XWayland): the screen saver is off from now on.
            auto* watch = static_cast<X11ScreenSaverWatch*>(self);
            watch->active_ = false;
            if (watch->notifier_ != nullptr) {
                watch->notifier_->setEnabled(false);
            }
        },
        this);
    int errorBase = 0;
    if (XScreenSaverQueryExtension(display_, &eventBase_, &errorBase) == 0) {
        eventBase_ = -1;
        return;
    }
    const Window root = DefaultRootWindow(display_);
    // Selected before the state is read, so a change in between arrives as an event.
    XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(display_, root, info) != 0) {
            active_ = info->state == ScreenSaverOn;
        }
        XFree(info);
    }
    XFlush(display_);
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11ScreenSaverWatch::readEvents);
    // Events that came with the replies above are already in Xlib's queue and would wake no notifier.
    readEvents();
}

X11ScreenSaverWatch::~X11ScreenSaverWatch() {
    delete notifier_;
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void X11ScreenSaverWatch::readEvents() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != eventBase_ + ScreenSaverNotify) {
            continue;
        }
        const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
        const bool active = notify.state == ScreenSaverOn;
        if (active != active_) {
            active_ = active;
            observers_.notify(active);
        }
    }
}

} // namespace dorvo
