#include "platform/linux/wayland/WaylandPointerEvents.h"

#include "platform/linux/wayland/WaylandTime.h"

#include <cmath>

namespace dorvo {

namespace {

// Past this a move is surely no nudge (and would not fit the protocols' 24.8 fixed point).
constexpr double kLargestCoordinate = 1e6;
// How long after a move the counter is read back to check that it reset.
constexpr double kCheckAfterSeconds = 0.5;

} // namespace

WaylandPointerEvents::WaylandPointerEvents(PointerMover* mover, IdleCounter* idle,
                                           std::function<std::optional<DisplayRect>()> mainDisplay)
    : mover_(mover), idle_(idle), mainDisplay_(std::move(mainDisplay)) {}

unsigned WaylandPointerEvents::pressedMouseButtons() const {
    return 0;
}

std::optional<double> WaylandPointerEvents::userSecondsSinceInput() const {
    std::optional<double> counter = idle_ != nullptr ? idle_->secondsSinceInput() : std::nullopt;
    if (!counter) {
        return std::nullopt;
    }
    if (!lastMoveAt_) {
        return counter;
    }
    double sinceMove = monotonicSeconds() - *lastMoveAt_;
    if (*counter < sinceMove - kOwnMoveTolerance) {
        return counter; // input after our move: the user's
    }
    // Our move is the last input the counter saw; the user's last input came before it.
    return userSecondsAtMove_ + sinceMove;
}

double WaylandPointerEvents::secondsSinceLastEvent(InputEventType) const {
    checkLastMove();
    // Without a counter nothing is known: "large", as for input never seen (the time since boot).
    return userSecondsSinceInput().value_or(monotonicSeconds());
}

std::unique_ptr<Subscription> WaylandPointerEvents::watchInput() {
    if (mover_ == nullptr) {
        return std::make_unique<CallbackSubscription>([] {});
    }
    if ((*watches_)++ == 0) {
        mover_->setMovesWanted(true);
    }
    // The mover outlives this object (the backends let it go after), so it is there while the count is.
    std::weak_ptr<int> weak = watches_;
    PointerMover* mover = mover_;
    return std::make_unique<CallbackSubscription>([weak, mover] {
        auto watches = weak.lock();
        if (watches && --*watches == 0) {
            mover->setMovesWanted(false);
        }
    });
}

std::optional<DisplayPoint> WaylandPointerEvents::location() const {
    if (mover_ == nullptr) {
        return std::nullopt;
    }
    if (location_) {
        return location_;
    }
    std::optional<DisplayRect> display = mainDisplay_ ? mainDisplay_() : std::nullopt;
    if (!display || display->isEmpty()) {
        return std::nullopt;
    }
    return DisplayPoint{std::round(display->minX() + (display->maxX() - display->minX()) / 2),
                        std::round(display->minY() + (display->maxY() - display->minY()) / 2)};
}

std::optional<PointerMove> WaylandPointerEvents::makeMouseMoved(DisplayPoint to) {
    if (!canMove() || !std::isfinite(to.x) || !std::isfinite(to.y) || std::fabs(to.x) > kLargestCoordinate ||
        std::fabs(to.y) > kLargestCoordinate || !location()) {
        return std::nullopt;
    }
    return PointerMove{to};
}

void WaylandPointerEvents::post(const PointerMove& move) {
    std::optional<DisplayPoint> from = location();
    if (mover_ == nullptr || !from) {
        return;
    }
    std::optional<double> user = userSecondsSinceInput();
    if (!mover_->moveBy(move.to.x - from->x, move.to.y - from->y)) {
        return;
    }
    location_ = move.to;
    lastMoveAt_ = monotonicSeconds();
    userSecondsAtMove_ = user.value_or(monotonicSeconds());
    lastMoveChecked_ = idle_ == nullptr || !idle_->status().available || idle_->stopsWhileIdleInhibited();
}

void WaylandPointerEvents::checkLastMove() const {
    if (lastMoveChecked_ || !lastMoveAt_) {
        return;
    }
    double sinceMove = monotonicSeconds() - *lastMoveAt_;
    if (sinceMove < kCheckAfterSeconds) {
        return;
    }
    lastMoveChecked_ = true;
    std::optional<double> counter = idle_->secondsSinceInput();
    // A move that landed reset the counter: it reads no more than the time since the move (later input only
    // makes it smaller).
    if (counter && *counter > sinceMove + kOwnMoveTolerance) {
        moveIgnored_ = true;
    }
}

MechanismStatus WaylandPointerEvents::moveStatus() const {
    if (mover_ == nullptr) {
        return MechanismStatus::unavailable("", "Nothing on this Wayland session lets Dorvo move the pointer.");
    }
    MechanismStatus status = mover_->status();
    checkLastMove();
    if (status.available && moveIgnored_) {
        status.available = false;
        status.whyNot = "The desktop ignored Dorvo's last pointer move: its idle counter did not reset.";
    }
    return status;
}

void WaylandPointerEvents::recheck() {
    moveIgnored_ = false;
    lastMoveChecked_ = true;
}

} // namespace dorvo
