// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/x11/X11HotKeys.h"
#include "platform/linux/x11/X11PointerEvents.h"
#include "platform/linux/x11/XTestAccessibility.h"

namespace dorvo {

// The backends of an X11 session that only the X server can answer for: the pointer and the idle times
// (XTEST, XInput2), the permission to move the pointer, the hot key (a passive key grab). Each opens an X
// connection of its own to `displayName` (nullptr: $DISPLAY). Main thread only.
class X11Backends {
public:
    explicit X11Backends(const char* displayName = nullptr)
        : pointerEvents_(displayName), accessibility_(displayName), hotKeys_(displayName) {}
    X11Backends(const X11Backends&) = delete;
    X11Backends& operator=(const X11Backends&) = delete;

    PointerEvents& pointerEvents() { return pointerEvents_; }
    Accessibility& accessibility() { return accessibility_; }
    HotKeys& hotKeys() { return hotKeys_; }

private:
    X11PointerEvents pointerEvents_;
    XTestAccessibility accessibility_;
    X11HotKeys hotKeys_;
};

} // namespace dorvo
