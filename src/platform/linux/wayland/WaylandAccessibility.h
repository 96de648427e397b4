#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"

namespace dorvo {

// The permission to move the pointer on a Wayland session: a mechanism that moves it is there (checked live)
// and the desktop did not ignore the last move. Asking again forgets an ignored move, so the next one is
// tried. Main thread only.
class WaylandAccessibility : public Accessibility {
public:
    explicit WaylandAccessibility(WaylandPointerEvents& pointer) : pointer_(pointer) {}

    bool isProcessTrusted() const override { return pointer_.canMove(); }
    void promptForTrust() override { pointer_.recheck(); }

private:
    WaylandPointerEvents& pointer_;
};

} // namespace dorvo
