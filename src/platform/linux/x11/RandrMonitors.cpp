// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/RandrMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <vector>

namespace dorvo {

// Reads the active monitors and maps each one's name to its rectangle. RandR gives names as atoms,
// so they are gathered first and resolved in a single request rather than one per monitor. Without
// a display or a monitor list the map is empty.
RandrMonitors::RandrMonitors(const char* displayName) : connection_(displayName) {}

std::map<QString, QRect> RandrMonitors::monitors() const {
    std::map<QString, QRect> result;
    Display* display = connection_.display();
    if (display == nullptr) {
        return result;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) {
        return result;
    }
    std::vector<Atom> atoms;
    for (int i = 0; i < count; ++i) {
        atoms.push_back(monitors[i].name);
    }
    std::vector<char*> names(atoms.size(), nullptr);
    // Zero means at least one atom had no name, and then no monitor is listed. The names that were
    // resolved still need freeing, hence the null checks below.
    if (count > 0 && XGetAtomNames(display, atoms.data(), count, names.data()) != 0) {
        for (int i = 0; i < count; ++i) {
            result[QString::fromUtf8(names[i])] =
                QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        }
    }
    for (char* name : names) {
        if (name != nullptr) {
            XFree(name);
        }
    }
    XRRFreeMonitors(monitors);
    connection_.drain();
    return result;
}

} // namespace dorvo
