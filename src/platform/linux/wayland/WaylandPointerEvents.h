// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PointerEvents.h"
#include "platform/linux/wayland/IdleCounter.h"
#include "platform/linux/wayland/PointerMechanism.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace dorvo {

// The pointer of a Wayland session. A Wayland client can neither read where the pointer is nor which buttons
// are held, and the compositor's one idle counter does not tell kinds of input apart and counts this
// program's moves too. So:
// - the location is unknown: `tellsLocation()` says so, and moves go by offsets from wherever the pointer is (the
//   mechanisms move it relatively);
// - no button ever answers as held;
// - every kind of input answers the same time since the user's last input, with this program's own moves
//   told apart: the counter's answer is the user's when it is shorter than the time since our last move (less
//   a tolerance); otherwise our move was the last input, and the answer is the user's time as it was just
//   before that move, plus the time since;
// - the input is unknown (`inputKnown()` false) where there is no counter, and while the counter is found
//   silenced by another client's idle inhibitor: then it may hide a user who is typing, and no move is made;
// - each move is checked afterwards: a counter that keeps counting while idling is inhibited (GNOME's, idle
//   notifications' input watch) must have reset; one that stops while idling is inhibited must say "resumed"
//   once it shows it still counts (while it is silenced the move proves nothing and withdraws nothing). A move
//   the desktop ignored makes `canMove()` say so until `recheck()`. The check runs a little after each move on
//   its own, so a move the desktop ignored shows in the status at once rather than at the next read.
// Observers hear whenever what moveStatus() or moverHeldBack() answers changes: the mover's own changes (the user
// answered a consent dialog, a service went), a move found ignored, a check forgotten. Main thread only.
class WaylandPointerEvents : public PointerEvents {
public:
    // Time allowed between posting a move and the compositor counting it (also absorbs a busy machine).
    static constexpr double kOwnMoveTolerance = 0.5;

    // `mover` and `idle` may be null (no mechanism); both must outlive this object.
    WaylandPointerEvents(PointerMechanism* mover, IdleCounter* idle);
    ~WaylandPointerEvents() override;
    WaylandPointerEvents(const WaylandPointerEvents&) = delete;
    WaylandPointerEvents& operator=(const WaylandPointerEvents&) = delete;

    unsigned pressedMouseButtons() const override;
    double secondsSinceLastEvent(InputEventType type) const override;
    // The compositor's counter is read when asked; but a watch means the movement step runs, so moves are wanted
    // from the mover, and the counter is followed closely, while any watch lives.
    std::unique_ptr<Subscription> watchInput() override;
    bool inputKnown() const override;
    bool tellsLocation() const override { return false; }
    std::optional<DisplayPoint> location() const override { return std::nullopt; }
    // No move to a place: the place it would start from is unknown.
    std::optional<PointerMove> makeMouseMoved(DisplayPoint) override { return std::nullopt; }
    std::optional<PointerMove> makeMouseMovedBy(DisplayPoint offset) override;
    void post(const PointerMove& move) override;

    // Whether moves can be posted now and, as far as checked, land: the mechanism is there and the desktop did
    // not ignore the last move. The reason when not.
    MechanismStatus moveStatus() const;
    bool canMove() const { return moveStatus().available; }
    // Whether the mover is there but held back by the user's answer (see PointerMechanism::heldBack).
    bool moverHeldBack() const { return mover_ != nullptr && mover_->heldBack(); }
    // Whether it is held back only until the user checks again (recheck()).
    bool moverHeldBackUntilChecked() const { return moverHeldBack() && mover_->heldBackUntilChecked(); }
    // Forgets that a move was ignored, so that the next move is tried and checked again; a mover that gave up
    // for now tries again (PointerMechanism::checkAgain).
    void recheck();
    // The user asked for moves by hand: a mover that asks for consent may ask once more (PointerMechanism::askAgain).
    void askAgain();
    // `handler` runs, from the main loop, whenever what moveStatus() or moverHeldBack() answers has changed.
    std::unique_ptr<Subscription> observeChanges(std::function<void()> handler) {
        return changes_.subscribe(std::move(handler));
    }

private:
    // What the observers were last told about.
    struct Answer {
        bool canMove = false;
        bool heldBack = false;
        std::string whyNot;
        bool operator==(const Answer&) const = default;
    };

    std::optional<double> userSecondsSinceInput() const;
    void checkLastMove() const;
    // The mover told of a change: a move that waited for it went out now, or never will.
    void moverSettled();
    Answer answer() const;
    // Tells the observers if the answer changed; `compareSoon` does so from the main loop.
    void compare() const;
    void compareSoon() const;

    PointerMechanism* mover_;
    IdleCounter* idle_;
    // Monotonic seconds of our last move, and the user's seconds since input just before it.
    std::optional<double> lastMoveAt_;
    double userSecondsAtMove_ = 0;
    // Whether the last move was checked yet, and whether the desktop ignored it.
    mutable bool lastMoveChecked_ = true;
    mutable bool moveIgnored_ = false;
    // Whether the last move waits for its mover to get ready (PointerMechanism::settling).
    bool moveSettling_ = false;
    // How many input watches live now; shared with the watches, which may outlive this object.
    std::shared_ptr<int> watches_ = std::make_shared<int>(0);
    mutable Answer reported_;
    Observers<> changes_;
    // Compares once the current call is over; checks the last move a while after it.
    std::unique_ptr<QTimer> compareTimer_;
    std::unique_ptr<QTimer> checkTimer_;
};

} // namespace dorvo
