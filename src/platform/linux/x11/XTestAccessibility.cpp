// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11/XTestAccessibility.h"

#include <X11/Xlib.h>

namespace dorvo {

XTestAccessibility::XTestAccessibility(const char* displayName) : connection_(displayName) {}

bool XTestAccessibility::isProcessTrusted() const {
    if (present_) {
        return *present_;
    }
    Display* display = connection_.display();
    if (display == nullptr) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    present_ = XQueryExtension(display, "XTEST", &opcode, &event, &error) != 0;
    connection_.drain();
    return *present_;
}

void XTestAccessibility::promptForTrust() {
    // X11 has no permission to grant: XTEST is either offered to every client or not at all.
}

} // namespace dorvo
