// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/wayland/WaylandPointerEvents.h"

#include <functional>

namespace dorvo {

// The permission to move the pointer on a Wayland session: a mechanism that moves it is there (checked live)
// and the desktop did not ignore the last move. Asking again forgets an ignored move, so the next one is
// tried. Where the session offers no pointer mechanism at all (`pointerMechanism` false), there is nothing
// to grant, and it says so. While the user's answer holds the mechanism back (its consent dialog is open, or
// the user declined), it counts as no mechanism for now: the pointer stays still, pointer-moving shifts keep the
// session awake without it, and the texts say why; the user's next start of a shift by hand asks again. Main
// thread only.
class WaylandAccessibility : public Accessibility {
public:
    // `pointerMechanism` answers whether the session offers a way to move the pointer (asked live: the portal
    // may start later).
    WaylandAccessibility(WaylandPointerEvents& pointer, std::function<bool()> pointerMechanism)
        : pointer_(pointer), pointerMechanism_(std::move(pointerMechanism)) {}

    bool isProcessTrusted() const override { return pointerMechanism_() && pointer_.canMove(); }
    void promptForTrust() override { pointer_.recheck(); }
    bool hasPointerMechanism() const override { return pointerMechanism_() && !pointer_.moverHeldBack(); }
    // The user's stop of GNOME's sharing ends with Check again (promptForTrust).
    bool heldBackUntilChecked() const override { return pointerMechanism_() && pointer_.moverHeldBackUntilChecked(); }
    // The pointer's answers change on their own here: a consent dialog answered, a grant or a service gone, a
    // move the desktop ignored.
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) override {
        return pointer_.observeChanges(std::move(handler));
    }
    // A refused consent is asked for once more when the user starts a shift by hand.
    void shiftStartedByHand() override { pointer_.askAgain(); }

private:
    WaylandPointerEvents& pointer_;
    std::function<bool()> pointerMechanism_;
};

} // namespace dorvo
