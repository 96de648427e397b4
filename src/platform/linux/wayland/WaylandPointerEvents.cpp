// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/wayland/WaylandPointerEvents.h"

#include "platform/linux/wayland/WaylandTime.h"

#include <QTimer>
#include <cmath>

namespace dorvo {

namespace {

// Past this an offset is surely no nudge (and would not fit the protocols' 24.8 fixed point).
constexpr double kLargestCoordinate = 1e6;
// How long after a move the counter is read back to check that it reset.
constexpr double kCheckAfterSeconds = 0.5;
// When the check runs on its own after a move: late enough that a busy compositor has surely counted the move,
// early enough that the status says so long before the next nudge (5 s apart at the least). A counter that
// must first show that it still counts may take longer; past the last it proves nothing about the move.
constexpr int kCheckTimerMs = 2000;
constexpr double kLongestCheckSeconds = 6.5;

} // namespace

WaylandPointerEvents::WaylandPointerEvents(PointerMechanism* mover, IdleCounter* idle)
    : mover_(mover), idle_(idle), compareTimer_(std::make_unique<QTimer>()), checkTimer_(std::make_unique<QTimer>()) {
    compareTimer_->setSingleShot(true);
    compareTimer_->setInterval(0);
    QObject::connect(compareTimer_.get(), &QTimer::timeout, [this] { compare(); });
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(kCheckTimerMs);
    QObject::connect(checkTimer_.get(), &QTimer::timeout, [this] {
        compare();
        if (!lastMoveChecked_) {
            checkTimer_->start();
        }
    });
    reported_ = answer();
    if (mover_ != nullptr) {
        // The mover tells from the main loop already.
        mover_->onChange([this] {
            moverSettled();
            compare();
        });
    }
}

WaylandPointerEvents::~WaylandPointerEvents() {
    if (mover_ != nullptr) {
        mover_->onChange({});
    }
}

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
    // Without a counter nothing is known (inputKnown() says so): never "idle since boot", but input just now.
    return userSecondsSinceInput().value_or(0);
}

bool WaylandPointerEvents::inputKnown() const {
    return idle_ != nullptr && idle_->status().available && !idle_->silenced();
}

std::unique_ptr<Subscription> WaylandPointerEvents::watchInput() {
    if ((*watches_)++ == 0) {
        if (mover_ != nullptr) {
            mover_->setMovesWanted(true);
        }
        if (idle_ != nullptr) {
            idle_->setFollowed(true);
        }
    }
    // The mover and the counter outlive this object (the backends let them go after), so they are there while
    // the count is.
    std::weak_ptr<int> weak = watches_;
    PointerMechanism* mover = mover_;
    IdleCounter* idle = idle_;
    return std::make_unique<CallbackSubscription>([weak, mover, idle] {
        auto watches = weak.lock();
        if (watches && --*watches == 0) {
            if (mover != nullptr) {
                mover->setMovesWanted(false);
            }
            if (idle != nullptr) {
                idle->setFollowed(false);
            }
        }
    });
}

std::optional<PointerMove> WaylandPointerEvents::makeMouseMovedBy(DisplayPoint offset) {
    if (!canMove() || !std::isfinite(offset.x) || !std::isfinite(offset.y) ||
        std::fabs(offset.x) > kLargestCoordinate || std::fabs(offset.y) > kLargestCoordinate) {
        return std::nullopt;
    }
    return PointerMove{.to = {}, .by = offset};
}

void WaylandPointerEvents::post(const PointerMove& move) {
    if (mover_ == nullptr || !move.by) {
        return;
    }
    std::optional<double> user = userSecondsSinceInput();
    // A move may change what the mover answers (a session it could not start); told once this call is over.
    compareSoon();
    if (!mover_->moveBy(move.by->x, move.by->y)) {
        return;
    }
    lastMoveAt_ = monotonicSeconds();
    userSecondsAtMove_ = user.value_or(monotonicSeconds());
    lastMoveChecked_ = idle_ == nullptr || !idle_->status().available;
    moveSettling_ = mover_->settling();
    if (!lastMoveChecked_ && !moveSettling_) {
        checkTimer_->start();
    }
}

void WaylandPointerEvents::moverSettled() {
    if (!moveSettling_ || mover_->settling()) {
        return;
    }
    moveSettling_ = false;
    if (!mover_->status().available) {
        // The move never went out (the mover could not get ready): nothing to check, nothing to blame.
        lastMoveChecked_ = true;
        return;
    }
    // The move went out just now: the check counts from here.
    lastMoveAt_ = monotonicSeconds();
    if (!lastMoveChecked_) {
        checkTimer_->start();
    }
}

void WaylandPointerEvents::checkLastMove() const {
    // A move still waiting for its mover has not reached the desktop yet.
    if (lastMoveChecked_ || !lastMoveAt_ || moveSettling_) {
        return;
    }
    double sinceMove = monotonicSeconds() - *lastMoveAt_;
    if (sinceMove < kCheckAfterSeconds) {
        return;
    }
    if (idle_->stopsWhileIdleInhibited()) {
        // A move that landed brings a "resumed"; none, while the counter shows it counts, means it did not land.
        std::optional<bool> counted = idle_->countedInputSince(*lastMoveAt_);
        if (!counted && sinceMove < kLongestCheckSeconds) {
            return;
        }
        lastMoveChecked_ = true;
        if (counted == false) {
            moveIgnored_ = true;
            compareSoon();
        }
        return;
    }
    lastMoveChecked_ = true;
    std::optional<double> counter = idle_->secondsSinceInput();
    // A move that landed reset the counter: it reads no more than the time since the move (later input only
    // makes it smaller).
    if (counter && *counter > sinceMove + kOwnMoveTolerance) {
        moveIgnored_ = true;
        compareSoon();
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
    if (mover_ != nullptr) {
        mover_->checkAgain();
    }
    moveIgnored_ = false;
    lastMoveChecked_ = true;
    checkTimer_->stop();
    compareSoon();
}

void WaylandPointerEvents::askAgain() {
    if (mover_ != nullptr) {
        mover_->askAgain();
    }
}

WaylandPointerEvents::Answer WaylandPointerEvents::answer() const {
    MechanismStatus status = moveStatus();
    return {.canMove = status.available, .heldBack = moverHeldBack(), .whyNot = std::move(status.whyNot)};
}

void WaylandPointerEvents::compare() const {
    Answer now = answer();
    if (now == reported_) {
        return;
    }
    reported_ = std::move(now);
    changes_.notify();
}

void WaylandPointerEvents::compareSoon() const {
    if (!compareTimer_->isActive()) {
        compareTimer_->start();
    }
}

} // namespace dorvo
