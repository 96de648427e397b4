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
    // The user asked for moves by hand: a mechanism that asks for consent and was refused (or whose grant the
    // desktop ended) asks once more now. Nothing else makes it ask again.
    virtual void askAgain() {}
    // `handler` runs whenever status() or heldBack() may have changed on their own (the desktop answered, its
    // service went), from the main loop and never from inside a call to this object.
    void onChange(std::function<void()> handler) { changed_ = std::move(handler); }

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
