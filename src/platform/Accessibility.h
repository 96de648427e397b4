// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <memory>

namespace dorvo {

// Permission to post input events (the Accessibility trust; on X11: the XTEST extension is present).
// Main thread only.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may post pointer events now. Asked afresh every time; never cached.
    virtual bool isProcessTrusted() const = 0;
    // Asks the system to show its own request to grant the permission. The answer is not reported.
    virtual void promptForTrust() = 0;
    // Whether anything on this desktop could move the pointer, granted now or not. False only where the
    // desktop offers programs no way at all (a Wayland compositor without any pointer mechanism): there is no
    // permission to grant, and pointer-moving shifts keep the system awake without moving the pointer.
    virtual bool hasPointerMechanism() const { return true; }
    // Whether the pointer is held back only until the user asks to check again (on GNOME: the user stopped the
    // desktop's screen sharing), so that promptForTrust() lets it move again. Only meaningful while
    // hasPointerMechanism() is false; then the prompt offers the check beside its explanation.
    virtual bool heldBackUntilChecked() const { return false; }
    // `handler` runs whenever the two answers above may have changed on their own (the user answered the
    // desktop's consent dialog, the desktop ended its grant, a move turned out ignored), from the main loop and
    // never from inside a call to this object; read them again then. Where the answers change only through
    // calls to this object, it is never called.
    virtual std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) {
        (void)handler;
        return std::make_unique<CallbackSubscription>(nullptr);
    }
    // The user started a pointer-moving shift by hand (never called for automatic starts). A desktop that asks
    // the user for consent, and was refused (or ended its grant), asks once more now; the answers above may
    // change with it. Nothing else makes it ask again. Where nothing asks, nothing happens.
    virtual void shiftStartedByHand() {}
};

} // namespace dorvo
