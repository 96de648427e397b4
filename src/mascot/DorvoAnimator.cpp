// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoAnimator.h"

#include "mascot/DanceCycle.h"
#include "mascot/SmokeCycle.h"

#include <algorithm>
#include <cmath>

namespace dorvo {

namespace {

// On break the exhaled puff starts this far into each smoking loop and lives for kExhaleLife seconds.
constexpr double kExhaleStart = 3;
constexpr double kExhaleLife = 2.2;
// Reported as the exhale age outside the puff; `DanceCycle` sets the same value.
constexpr double kNoAge = -10;

} // namespace

std::shared_ptr<DorvoAnimator> DorvoAnimator::create(RunLoop& runLoop, const Clock& clock,
                                                     const MotionPreference& motion) {
    // The private `Token` keeps outside code from calling the constructor, which has to be public
    // for `make_shared`. Shared ownership is what lets `weak_from_this` work in `transition`.
    return std::make_shared<DorvoAnimator>(Token{}, runLoop, clock, motion);
}

DorvoAnimator::DorvoAnimator(Token, RunLoop& runLoop, const Clock& clock, const MotionPreference& motion)
    : runLoop_(runLoop), clock_(clock), motion_(motion), epoch_(clock.now()), plan_(steadyPlan(false)) {}

DorvoAnimator::~DorvoAnimator() {
    if (settle_) {
        settle_->cancel();
    }
}

RigPlan DorvoAnimator::steadyPlan(bool running) {
    return RigPlan({RigKey{0, running ? DanceCycle::sample(0) : RigState::smokingPose()}}, false);
}

RigState DorvoAnimator::restingState() const {
    return targetRunning_ ? RigState{} : RigState::smokingPose();
}

RigState DorvoAnimator::sample(Date now) const {
    const double e = std::max(secondsBetween(epoch_, now), 0.0);
    const double length = plan_.duration();
    // Once the plan's duration has passed, the loops below take over, with their time counted from
    // its end.
    if (!plan_.keys().empty() && e < length) {
        return plan_.sample(e, secondsSince1970(now));
    }
    if (targetRunning_) {
        return DanceCycle::sample(e - length);
    }
    const double g = std::fmod(std::max(e - length, 0.0), SmokeCycle::kLength);
    RigState state = SmokeCycle::plan().raw(g);
    // At 4 s into a loop the puff is 1 s old; at 6 s it is past its 2.2 s life and the age is -10.
    state.exhaleAge = (g >= kExhaleStart && g <= kExhaleStart + kExhaleLife) ? g - kExhaleStart : kNoAge;
    return state;
}

DorvoFrame DorvoAnimator::frame(Date date, bool enabled) const {
    const bool moving = enabled && !motion_.reduceMotion() && visible_;
    if (moving) {
        return DorvoFrame{sample(date), secondsSince1970(date), true};
    }
    // Uses `epoch_` rather than `date` as the clock, so repeated still frames are identical until
    // the epoch or the mode changes.
    return DorvoFrame{restingState(), secondsSince1970(epoch_), false};
}

void DorvoAnimator::setVisible(bool visible, bool running) {
    cancel();
    setVisibleField(visible);
    // If the mode is unchanged, plan and epoch stay as they are, so the loop goes on from where
    // its time has got to.
    if (running != targetRunning_) {
        targetRunning_ = running;
        // Set before `setEpoch`, which notifies observers that may sample at once and must find
        // the new plan.
        plan_ = steadyPlan(running);
        setEpoch(clock_.now());
    }
}

void DorvoAnimator::transition(bool running, bool enabled) {
    const Date now = clock_.now();
    // Sampled before target, plan and epoch change, so that the new plan starts from the pose of
    // this moment, even halfway through an earlier transition.
    const RigState current = sample(now);
    cancel();
    targetRunning_ = running;
    if (enabled && visible_ && !motion_.reduceMotion()) {
        plan_ = RigPlan::shift(running, current);
        setTransitioning(true);
        setEpoch(now);
        // The task holds the animator weakly, so a waiting transition does not keep it alive.
        settle_ = runLoop_.after(plan_.duration(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // Dropped before the notification, so observers already see `settlePending()` as
                // false.
                self->settle_.reset();
                self->setTransitioning(false);
            }
        });
    } else {
        plan_ = steadyPlan(running);
        setEpoch(now);
    }
}

// Leaves `plan_` and `epoch_` alone: `sample` still plays the rest of the plan unless the caller
// replaces it. Observers are notified even when nothing was pending.
void DorvoAnimator::cancel() {
    if (settle_) {
        settle_->cancel();
        settle_.reset();
    }
    setTransitioning(false);
}

void DorvoAnimator::setVisibleField(bool visible) {
    visible_ = visible;
    observers_.notify();
}

void DorvoAnimator::setEpoch(Date epoch) {
    epoch_ = epoch;
    observers_.notify();
}

void DorvoAnimator::setTransitioning(bool transitioning) {
    transitioning_ = transitioning;
    observers_.notify();
}

} // namespace dorvo
