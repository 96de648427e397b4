// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace dorvo {

// What the process does when a display server it is a client of goes away.
//
// The X server: on an X11 session (the session ended, the server crashed) every X connection is useless from
// then on, so the program ends at once with status 1 and one line on standard error, "Dorvo: the X server went
// away.", after `lastWords` (saving what is still unsaved). Nothing else of the program runs after the loss is
// seen: neither the rest of the failing X call nor the destructors of objects that still hold X connections.
// On a Wayland session the X server is XWayland, which serves only the X11 apps beside the compositor and may go
// (a crash, a compositor that restarts it) while the session lives: the program says so in one line, "Dorvo:
// XWayland went away; the windows of X11 apps are no longer followed.", its X connections go quiet (see
// `connectionLost`) and it carries on. Unless the toolkit itself runs on XWayland: then it must end as on X11.
//
// The Wayland compositor: the toolkit's connection to it is the session's own display. Its loss ends the program
// with status 1 and "Dorvo: the Wayland compositor went away.", after `lastWords`, as on X11.
//
// The loss is seen by whichever connection notices first: any Xlib connection of the process (its I/O error
// handler), or the toolkit's own connection (Qt reports "The X11 connection broke" or "The Wayland connection
// broke" and then ends the process itself). Main thread only; installed once by the program's owner of the
// X backends, and removed by the returned object's destruction.
class X11ServerLoss {
public:
    // `outlivesXWayland`: the X server, if any, is XWayland beside the session's compositor, and the toolkit's
    // own windows are not on it.
    X11ServerLoss(std::function<void()> lastWords, bool outlivesXWayland);
    ~X11ServerLoss();
    X11ServerLoss(const X11ServerLoss&) = delete;
    X11ServerLoss& operator=(const X11ServerLoss&) = delete;

    // Ends the process as described above (also used by the handlers). Never returns.
    [[noreturn]] static void end();
    [[noreturn]] static void endForWayland();

    // For a connection's exit handler (XSetIOErrorExitHandler), which Xlib calls once when the connection
    // breaks: ends the program as above unless it outlives its X server. When this returns, the connection is
    // dead (every later Xlib call on it returns at once) and the caller lets it go quiet.
    static void connectionLost();

    static constexpr const char* kMessage = "Dorvo: the X server went away.\n";
    static constexpr const char* kXWaylandMessage =
        "Dorvo: XWayland went away; the windows of X11 apps are no longer followed.\n";
    static constexpr const char* kWaylandMessage = "Dorvo: the Wayland compositor went away.\n";
};

} // namespace dorvo
