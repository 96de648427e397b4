// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

// Xlib's own names for its types, so that this header does not pull Xlib's macros (None, Bool, Status...)
// into every file that includes it.
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

class QSocketNotifier;

namespace dorvo {

// An Xlib connection of one backend's own (never the toolkit's), with its events read on the Qt event loop
// through a socket notifier. Any Xlib call that waits for a reply may read events into Xlib's queue, where the
// notifier never sees them: call `drain()` after such calls. Main thread only.
class X11Connection {
public:
    using EventHandler = std::function<void(XEvent&)>;

    // Opens `displayName` (nullptr: $DISPLAY). Without a handler events are read and dropped (the server sends
    // some, such as MappingNotify, to every client). `isOpen()` tells whether the server could be reached.
    explicit X11Connection(const char* displayName, EventHandler onEvent = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Whether the server could be reached and the connection has not broken since (on a Wayland session the
    // program outlives XWayland, see X11ServerLoss; a broken connection's Xlib calls return at once).
    bool isOpen() const { return display_ != nullptr && !lost_; }
    // The connection; null when it could not be opened.
    Display* display() const { return display_; }

    // Hands every event already received (queued by Xlib or waiting on the socket) to the handler, without
    // blocking. A handler may call Xlib; a nested call returns at once and the outer one carries on.
    void drain() const;

private:
    static void onLost(Display* display, void* self);

    Display* display_ = nullptr;
    bool lost_ = false;
    EventHandler onEvent_;
    std::unique_ptr<QSocketNotifier> notifier_;
    mutable bool draining_ = false;
};

// Catches the X protocol errors of one connection while it lives, instead of Xlib's process-wide handler
// (whose default ends the program). Errors of other connections go on to the handler installed before.
// Traps may nest; the innermost one on a connection catches. Main thread only.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    // Waits for the server to handle every request sent so far, then restores the previous handler.
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; the error code of the first one that
    // failed since the trap was set (Success, 0, when none did).
    int sync();

    // The innermost trap on `display`, if any (for the error handler).
    static X11ErrorTrap* find(Display* display);
    void noteError(int code);

private:
    Display* display_;
    X11ErrorTrap* outer_ = nullptr;
    int errorCode_ = 0;
};

} // namespace dorvo
