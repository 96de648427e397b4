// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/DorvoPose.h"
#include "mascot/RigPlan.h"
#include "mascot/RigState.h"
#include "platform/Clock.h"
#include "platform/MotionPreference.h"
#include "platform/RunLoop.h"
#include "platform/Subscription.h"

#include <functional>
#include <memory>

namespace dorvo {

// What the mascot view draws for one frame.
struct DorvoFrame {
    RigState state;
    double clock = 0;    // the frame's date in seconds since 1970, for idle motion, blinking and flicker
    bool moving = false; // false: a still frame (no breathing, sway, blink, flicker, smoke)
};

// Knows what the mascot is doing: plays a one-off transition plan to work or to break, then the endless dance
// or smoking loop, timed from `epoch`. Lives in a std::shared_ptr so that its delayed end-of-transition task
// can hold it weakly. Main thread only.
class DorvoAnimator : public std::enable_shared_from_this<DorvoAnimator> {
public:
    static std::shared_ptr<DorvoAnimator> create(RunLoop& runLoop, const Clock& clock, const MotionPreference& motion);
    ~DorvoAnimator();
    DorvoAnimator(const DorvoAnimator&) = delete;
    DorvoAnimator& operator=(const DorvoAnimator&) = delete;

    // Observable: every assignment of `visible`, `epoch` or `transitioning` notifies, changed or not.
    bool visible() const { return visible_; }
    Date epoch() const { return epoch_; }
    bool transitioning() const { return transitioning_; }
    std::unique_ptr<Subscription> subscribe(std::function<void()> observer) {
        return observers_.subscribe(std::move(observer));
    }

    // Whether the mascot is (or is heading to be) at work.
    bool targetRunning() const { return targetRunning_; }
    const RigPlan& plan() const { return plan_; }
    // True while the end-of-transition task waits on the run loop.
    bool settlePending() const { return settle_ != nullptr; }

    DorvoPose pose() const { return targetRunning_ ? DorvoPose::Working : DorvoPose::Smoking; }
    // A still pose: the working pose at work, else the smoking pose.
    RigState restingState() const;
    // The state at `now`: the plan while it plays, then the dance (at work) or the smoking loop (on break)
    // timed from the plan's end. A date before `epoch` counts as plan time 0.
    RigState sample(Date now) const;
    // The frame the mascot view shows at `date`: animated only when `enabled`, visible and motion is not
    // reduced; otherwise the resting state at `epoch`.
    DorvoFrame frame(Date date, bool enabled) const;
    // The current date on the animator's clock (the platform's), the date a view samples frames at.
    Date now() const { return clock_.now(); }

    // The popover showing the mascot opened or closed. A change of mode jumps straight to the new loop.
    void setVisible(bool visible, bool running);
    // The mascot should go to work (`running`) or to break. Animated only when `enabled`, visible and the
    // desktop does not ask for reduced motion; otherwise it switches to the new loop at once.
    void transition(bool running, bool enabled);
    // Ends a playing transition's bookkeeping: cancels the end-of-transition task, `transitioning` false.
    void cancel();

private:
    struct Token {};

public:
    DorvoAnimator(Token, RunLoop& runLoop, const Clock& clock, const MotionPreference& motion);

private:
    void setVisibleField(bool visible);
    void setEpoch(Date epoch);
    void setTransitioning(bool transitioning);
    // The one-key plan that holds the first pose of the loop for `running`.
    static RigPlan steadyPlan(bool running);

    RunLoop& runLoop_;
    const Clock& clock_;
    const MotionPreference& motion_;
    Observers<> observers_;

    bool visible_ = false;
    Date epoch_;
    bool transitioning_ = false;
    bool targetRunning_ = false;
    RigPlan plan_;
    std::shared_ptr<WorkItem> settle_;
};

} // namespace dorvo
