// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/X11Connection.h"

#include "platform/linux/x11/X11ServerLoss.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace dorvo {

namespace {

// The innermost trap set now, and the handler that was there before the outermost one (main thread only, like
// every Xlib use here).
X11ErrorTrap* currentTrap = nullptr;
XErrorHandler handlerBeforeTraps = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (X11ErrorTrap* trap = X11ErrorTrap::find(display)) {
        trap->noteError(error->error_code);
        return 0;
    }
    // Not one of the trapped connections: the handler from before decides.
    return handlerBeforeTraps != nullptr ? handlerBeforeTraps(display, error) : 0;
}

} // namespace

X11Connection::X11Connection(const char* displayName, EventHandler onEvent)
    : display_(XOpenDisplay(displayName)), onEvent_(std::move(onEvent)) {
    if (display_ != nullptr) {
        XSetIOErrorExitHandler(display_, &X11Connection::onLost, this);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    }
}

X11Connection::~X11Connection() {
    notifier_.reset();
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void X11Connection::onLost(Display*, void* self) {
    X11ServerLoss::connectionLost();
    // The program goes on without this server: nothing more is read from its socket.
    auto* connection = static_cast<X11Connection*>(self);
    connection->lost_ = true;
    if (connection->notifier_) {
        connection->notifier_->setEnabled(false);
    }
}

void X11Connection::drain() const {
    if (display_ == nullptr || draining_) {
        return;
    }
    draining_ = true;
    // XPending reads what the socket holds without blocking; XNextEvent then only takes from the queue.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (onEvent_) {
            onEvent_(event);
        }
    }
    draining_ = false;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    if (display_ == nullptr) {
        return;
    }
    // Errors of requests sent before the trap belong to whoever sent them.
    XSync(display_, False);
    outer_ = currentTrap;
    currentTrap = this;
    if (outer_ == nullptr) {
        handlerBeforeTraps = XSetErrorHandler(&handleError);
    }
}

X11ErrorTrap::~X11ErrorTrap() {
    if (display_ == nullptr) {
        return;
    }
    XSync(display_, False);
    currentTrap = outer_;
    if (outer_ == nullptr) {
        XSetErrorHandler(handlerBeforeTraps);
        handlerBeforeTraps = nullptr;
    }
}

int X11ErrorTrap::sync() {
    if (display_ != nullptr) {
        XSync(display_, False);
    }
    return errorCode_;
}

X11ErrorTrap* X11ErrorTrap::find(Display* display) {
    for (X11ErrorTrap* trap = currentTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            return trap;
        }
    }
    return nullptr;
}

void X11ErrorTrap::noteError(int code) {
    if (errorCode_ == 0) {
        errorCode_ = code;
    }
}

} // namespace dorvo
