// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/linux/wayland/MechanismStatus.h"

#include <functional>
#include <utility>

namespace dorvo {

// One way to move the pointer of a Wayland session, as if the user moved the mouse: relative motion in the
// compositor's logical pixels. Never clicks or types. Main thread only.
class PointerMechanism {
public:
    virtual ~PointerMechanism() = default;
    // Whether this mechanism can move the pointer now, checked live.
    virtual MechanismStatus status() const = 0;
    // Sends one motion by (dx, dy); false when it could not be sent (the mechanism is gone or refused).
    virtual bool moveBy(double dx, double dy) = 0;
    // Moves are wanted from now on (a shift that moves the pointer runs), or no longer. A mechanism that must
    // ask the user first asks when they are wanted, and may let go of what it holds when they no longer are.
    virtual void setMovesWanted(bool) {}
    // Whether the mechanism is there but the user's answer keeps it still now (the desktop is asking for
    // consent, or the user declined). The pointer then does not move and the status says why.
    virtual bool heldBack() const { return false; }
    // Whether what holds it back ends with checkAgain() (the user's own stop), rather than with a new answer
    // of the user's to the desktop.
    virtual bool heldBackUntilChecked() const { return false; }
    // The user asked for moves by hand: a mechanism that asks for consent and was refused (or whose grant the
    // desktop ended) asks once more now. Nothing else makes it ask again.
    virtual void askAgain() {}
    // The user chose Check again: a mechanism that gave up for now (a failed start waiting for its next try, the
    // user's own stop) tries again at once.
    virtual void checkAgain() {}
    // Whether the last move was accepted but has not gone out yet (a session is being started for it). It goes
    // out when the mechanism is ready, and is dropped if it never gets ready; either way the change handler runs.
    virtual bool settling() const { return false; }
    // `handler` runs whenever status() or heldBack() may have changed on their own (the desktop answered, its
    // service went), from the main loop and never from inside a call to this object.
    void onChange(std::function<void()> handler) { changed_ = std::move(handler); }
    // Runs the change handler for a change that came from outside the mechanism (the compositor connection it
    // uses was lost). From the main loop only.
    void tellChanged() const { changed(); }

protected:
    void changed() const {
        if (changed_) {
            changed_();
        }
    }

private:
    std::function<void()> changed_;
};

} // namespace dorvo
