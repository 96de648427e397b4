// SPDX-License-Identifier: GPL-3.0-or-later
#include "mascot/DorvoAnimator.h"

#include "mascot/DanceCycle.h"
#include "mascot/SmokeCycle.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimMotionPreference.h"
#include "platform/sim/SimRunLoop.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

// Plan times come from differences of dates, so states are compared to a rounding error.
void expectStateNear(const RigState& actual, const RigState& expected) {
    const auto got = actual.values();
    const auto want = expected.values();
    for (std::size_t k = 0; k < RigState::kCount; ++k) {
        EXPECT_NEAR(got[k], want[k], 1e-6) << "value " << k;
    }
}

// The order of the members matters. The run loop needs the clock, and the animator needs both as
// well as the motion preference, so they are declared first and destroyed last.
class DorvoAnimatorTest : public ::testing::Test {
protected:
    // Subscribes after the animator exists, so the counter starts at 0 and leaves out anything
    // that happened during creation.
    DorvoAnimatorTest() {
        token = animator->subscribe([this] { ++notifications; });
    }

    // Counts from the current epoch, read at each call. After a transition or a mode change the
    // same argument names a different date.
    Date at(double seconds) const { return addSeconds(animator->epoch(), seconds); }

    SimClock clock;
    // Shares the clock: advancing the run loop moves time and runs due tasks, while advancing the
    // clock alone only moves time.
    SimRunLoop runLoop{clock};
    SimMotionPreference motion;
    std::shared_ptr<DorvoAnimator> animator = DorvoAnimator::create(runLoop, clock, motion);
    int notifications = 0;
    std::unique_ptr<Subscription> token;
};

TEST_F(DorvoAnimatorTest, StartsSmokingAtCreation) {
    EXPECT_FALSE(animator->visible());
    EXPECT_EQ(animator->epoch(), clock.now());
    EXPECT_FALSE(animator->transitioning());
    EXPECT_FALSE(animator->targetRunning());
    EXPECT_EQ(animator->pose(), DorvoPose::Smoking);
    EXPECT_EQ(animator->restingState(), RigState::smokingPose());
    // An ASSERT, because the next line indexes the first key.
    ASSERT_EQ(animator->plan().keys().size(), 1u);
    EXPECT_EQ(animator->plan().keys()[0].state, RigState::smokingPose());
    EXPECT_FALSE(animator->plan().activating());
}

TEST_F(DorvoAnimatorTest, SmokingLoopRepeatsWithTheExhaleAge) {
    struct Case {
        double time;
        double loopTime;
        double exhaleAge;
    };
    // The loop lasts 6.4 s: 9.4 s falls on 3.0 and 69.3 s, ten loops later, on 5.3. The exhale
    // starts at 3.0 and its age counts up from there, so 4.1 gives 1.1 and 5.2 gives 2.2; outside
    // that stretch the age is -10.
    const Case cases[] = {
        {0, 0, -10},     {2.9, 2.9, -10}, {3.0, 3.0, 0},       {4.1, 4.1, 1.1},
        {5.2, 5.2, 2.2}, {5.3, 5.3, -10}, {6.4 + 3.0, 3.0, 0}, {64.0 + 5.3, 5.3, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The raw plan is compared with the expected age filled in by hand, as the age depends on
        // the loop and is what this test checks.
        RigState expected = SmokeCycle::plan().raw(c.loopTime);
        expected.exhaleAge = c.exhaleAge;
        expectStateNear(animator->sample(at(c.time)), expected);
    }
    // A clock that went back before the epoch samples plan time 0.
    EXPECT_EQ(animator->sample(at(-30)), animator->sample(at(0)));
}

TEST_F(DorvoAnimatorTest, WorkingLoopIsTheDanceFromItsStart) {
    // Moves the clock away from the moment of creation, so the epoch check below can only pass if
    // switching to work set a new epoch.
    clock.advance(7);
    animator->setVisible(true, true);
    EXPECT_EQ(animator->epoch(), clock.now());
    EXPECT_TRUE(animator->targetRunning());
    EXPECT_EQ(animator->pose(), DorvoPose::Working);
    EXPECT_EQ(animator->restingState(), RigState{});
    for (double t : {0.0, 0.45, 2.25, 30.0}) {
        SCOPED_TRACE(t);
        expectStateNear(animator->sample(at(t)), DanceCycle::sample(t));
    }
}

TEST_F(DorvoAnimatorTest, SwitchesWithoutTransitionWhenHiddenDisabledOrReducingMotion) {
    struct Case {
        const char* name;
        bool visible;
        bool enabled;
        bool reduceMotion;
    };
    const Case cases[] = {
        {"hidden", false, true, false},
        {"disabled", true, false, false},
        {"reduce motion", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        motion.setReduceMotion(c.reduceMotion);
        // Each case starts from smoking, the state in which the previous one ended, with the
        // visibility it needs.
        animator->setVisible(c.visible, false);
        // Without this step the old and new epochs could coincide, and a missing restart would go
        // unnoticed.
        clock.advance(2.5);
        animator->transition(true, c.enabled);
        EXPECT_TRUE(animator->targetRunning());
        EXPECT_FALSE(animator->transitioning());
        EXPECT_EQ(animator->epoch(), clock.now());
        // An immediate switch has nothing to settle, so no task may be scheduled.
        EXPECT_EQ(runLoop.pendingWork(), 0);
        expectStateNear(animator->sample(at(0.45)), DanceCycle::sample(0.45));

        clock.advance(1);
        animator->transition(false, c.enabled);
        EXPECT_EQ(animator->epoch(), clock.now());
        // An exhale age of 0 at 3.0 s proves that the smoking loop began anew at the switch and
        // did not keep an older phase.
        EXPECT_NEAR(animator->sample(at(3.0)).exhaleAge, 0, 1e-6);
        EXPECT_EQ(animator->restingState(), RigState::smokingPose());
    }
}

TEST_F(DorvoAnimatorTest, TransitionPlaysThenSettlesIntoTheLoop) {
    animator->setVisible(true, false);
    clock.advance(1.5);
    // Taken before the transition, which replaces both plan and epoch; the first key must equal
    // this state exactly, so the figure does not jump.
    const RigState current = animator->sample(clock.now());
    animator->transition(true, true);

    EXPECT_TRUE(animator->transitioning());
    EXPECT_TRUE(animator->settlePending());
    EXPECT_EQ(animator->epoch(), clock.now());
    EXPECT_TRUE(animator->plan().activating());
    EXPECT_DOUBLE_EQ(animator->plan().duration(), 3.95);
    EXPECT_EQ(animator->plan().keys().front().state, current);
    EXPECT_EQ(runLoop.pendingWork(), 1);
    // While it plays, the plan is sampled with the wall clock driving the thrown cigarette's body motion.
    const Date mid = at(0.7);
    EXPECT_EQ(animator->sample(mid), animator->plan().sample(0.7, secondsSince1970(mid)));

    // The plan lasts 3.95 s: at 3.9 it still plays, and the next 0.1 passes its end and runs the
    // settle task.
    runLoop.advance(3.9);
    EXPECT_TRUE(animator->transitioning());
    const int before = notifications;
    runLoop.advance(0.1);
    EXPECT_FALSE(animator->transitioning());
    EXPECT_FALSE(animator->settlePending());
    EXPECT_GT(notifications, before);
    // From the plan's end the dance runs, timed from there.
    expectStateNear(animator->sample(at(3.95 + 0.45)), DanceCycle::sample(0.45));
}

TEST_F(DorvoAnimatorTest, ShortPlansForEmptyHandsAndForGoingToBreak) {
    animator->setVisible(true, true);
    clock.advance(4);
    animator->transition(false, true);
    EXPECT_DOUBLE_EQ(animator->plan().duration(), 2.9);
    EXPECT_FALSE(animator->pose() == DorvoPose::Working);
    runLoop.advance(2.9);
    EXPECT_FALSE(animator->transitioning());
    // After the plan, the smoking loop from its beginning.
    EXPECT_NEAR(animator->sample(at(2.9 + 3.0)).exhaleAge, 0, 1e-6);

    // Reduced motion makes this switch immediate, which brings the animator back to working with
    // empty hands without playing a plan.
    motion.setReduceMotion(true);
    animator->transition(true, true);
    motion.setReduceMotion(false);
    clock.advance(1);
    animator->transition(false, true);
    animator->transition(true, true); // from the first frame of going to break: no cigarette yet
    // Empty hands need only 1.35 s, against 3.95 s when there is a cigarette to throw. The short
    // plan does not count as activating although the target is running, so activating() cannot
    // stand in for targetRunning().
    EXPECT_DOUBLE_EQ(animator->plan().duration(), 1.35);
    EXPECT_FALSE(animator->plan().activating());
}

TEST_F(DorvoAnimatorTest, TransitionDuringTransitionStartsFromTheSampledState) {
    animator->setVisible(true, true);
    clock.advance(3);
    animator->transition(false, true); // to break, 2.9 s
    runLoop.advance(1.0);              // the cigarette is lit and in hand by now
    const RigState midway = animator->sample(clock.now());
    // Checks the precondition of the test: with a visible cigarette the reversal takes the long
    // plan, unlike the reversal at the first frame in the test above.
    EXPECT_GE(midway.cigaretteAlpha, 0.2);

    animator->transition(true, true);
    EXPECT_EQ(animator->plan().keys().front().state, midway);
    EXPECT_EQ(animator->sample(clock.now()), midway); // no jump
    EXPECT_TRUE(animator->plan().activating());
    EXPECT_EQ(runLoop.pendingWork(), 1); // the first settle task is gone

    // The first plan had 1.9 s left, so a surviving settle task would have ended the transition
    // within these 2.0 s. The following 1.95 s complete the 3.95 s of the second plan.
    runLoop.advance(2.0); // past where the first plan would have ended
    EXPECT_TRUE(animator->transitioning());
    runLoop.advance(1.95);
    EXPECT_FALSE(animator->transitioning());
}

TEST_F(DorvoAnimatorTest, OpeningKeepsTheLoopPhaseUnlessTheModeChanged) {
    const Date start = animator->epoch();
    clock.advance(10);
    // The requested mode is the one already shown, so opening and closing leave the epoch alone
    // and the loop goes on as if it had been visible all along.
    animator->setVisible(true, false);
    EXPECT_TRUE(animator->visible());
    EXPECT_EQ(animator->epoch(), start);
    animator->setVisible(false, false);
    EXPECT_FALSE(animator->visible());
    EXPECT_EQ(animator->epoch(), start);

    // Opening after the mode changed while closed, and in the middle of a transition.
    animator->setVisible(true, false);
    animator->transition(true, true);
    ASSERT_TRUE(animator->settlePending());
    clock.advance(0.5);
    // The transition was heading for work, but the panel now opens with running false. That counts
    // as a changed mode: the plan and its settle task are dropped, and smoking restarts from now.
    animator->setVisible(true, false);
    EXPECT_FALSE(animator->transitioning());
    EXPECT_FALSE(animator->settlePending());
    EXPECT_EQ(runLoop.pendingWork(), 0);
    EXPECT_FALSE(animator->targetRunning());
    EXPECT_EQ(animator->epoch(), clock.now());
    ASSERT_EQ(animator->plan().keys().size(), 1u);
    EXPECT_EQ(animator->plan().keys()[0].state, RigState::smokingPose());
}

TEST_F(DorvoAnimatorTest, EveryAssignmentNotifies) {
    animator->setVisible(false, false); // nothing changes, yet transitioning and visible were assigned
    EXPECT_EQ(notifications, 2);
    // Cancelling with no transition under way still assigns, and so still notifies once.
    animator->cancel();
    EXPECT_EQ(notifications, 3);
    // Ending the subscription must stop the counter, even though the next call changes the mode.
    token.reset();
    animator->setVisible(true, true);
    EXPECT_EQ(notifications, 3);
}

TEST_F(DorvoAnimatorTest, ReleasedAnimatorCancelsItsSettleTask) {
    animator->setVisible(true, false);
    animator->transition(true, true);
    ASSERT_EQ(runLoop.pendingWork(), 1);
    const int before = notifications;
    // This drops the last owner. The pending task must not keep the animator alive, or the work
    // would still be queued and would run in the 10 s below.
    animator.reset();
    EXPECT_EQ(runLoop.pendingWork(), 0);
    runLoop.advance(10);
    EXPECT_EQ(notifications, before);
}

TEST_F(DorvoAnimatorTest, FrameMovesOnlyWhenEnabledVisibleAndMotionAllowed) {
    clock.advance(3);
    const Date now = clock.now();
    EXPECT_FALSE(animator->frame(now, true).moving); // closed
    // A still frame shows the resting pose and a clock fixed at the epoch, not the 3 s that have
    // passed, so repeated still frames are identical.
    EXPECT_EQ(animator->frame(now, true).state, RigState::smokingPose());
    EXPECT_EQ(animator->frame(now, true).clock, secondsSince1970(animator->epoch()));

    animator->setVisible(true, false);
    const DorvoFrame live = animator->frame(now, true);
    EXPECT_TRUE(live.moving);
    EXPECT_EQ(live.state, animator->sample(now));
    EXPECT_EQ(live.clock, secondsSince1970(now));
    // Visible and allowed to move, so only the enabled argument can stop this frame; the last
    // check does the same for reduced motion.
    EXPECT_FALSE(animator->frame(now, false).moving);
    motion.setReduceMotion(true);
    EXPECT_FALSE(animator->frame(now, true).moving);
}

TEST(ChangeObserversTest, ObserversMayEndObservationsDuringARound) {
    Observers<> observers;
    int first = 0;
    int second = 0;
    // Declared ahead of the first subscription because that callback captures it by reference; it
    // is filled in before the round starts.
    std::unique_ptr<Subscription> secondToken;
    std::unique_ptr<Subscription> firstToken = observers.subscribe([&] {
        ++first;
        secondToken.reset();
    });
    secondToken = observers.subscribe([&] { ++second; });
    observers.notify();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // Only the first observer is left: the one removed during the round is no longer counted once
    // the round is over.
    EXPECT_EQ(observers.count(), 1u);

    auto outlived = std::make_unique<Observers<>>();
    std::unique_ptr<Subscription> late = outlived->subscribe([] {});
    outlived.reset();
    late.reset(); // the observers are gone: ending the observation does nothing
}

} // namespace
} // namespace dorvo
