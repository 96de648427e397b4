#pragma once

#include <functional>

namespace dorvo {

// What the process does when the X server goes away (the session ended, the server crashed): every X
// connection is useless from then on, so the program ends at once with status 1 and one line on standard
// error, "Dorvo: the X server went away.", after `lastWords` (saving what is still unsaved). Nothing else of
// the program runs after the loss is seen: neither the rest of the failing X call nor the destructors of
// objects that still hold X connections.
//
// The loss is seen by whichever connection notices first: any Xlib connection of the process (its I/O error
// handler), or the toolkit's own connection (Qt reports "The X11 connection broke" and then calls exit(1)).
// Main thread only; installed once by the program's owner of the X backends, and removed by the returned
// object's destruction.
class X11ServerLoss {
public:
    explicit X11ServerLoss(std::function<void()> lastWords);
    ~X11ServerLoss();
    X11ServerLoss(const X11ServerLoss&) = delete;
    X11ServerLoss& operator=(const X11ServerLoss&) = delete;

    // Ends the process as described above (also used by the handlers). Never returns.
    [[noreturn]] static void end();

    static constexpr const char* kMessage = "Dorvo: the X server went away.\n";
};

} // namespace dorvo
