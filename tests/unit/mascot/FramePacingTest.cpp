// SPDX-License-Identifier: GPL-3.0-or-later
// How long a frame of the mascot stays on screen: 1/60 s while he moves, longer while his pose holds and only his
// breathing and the smoke drift on.
#include "mascot/FramePacing.h"

#include "mascot/DorvoAnimator.h"
#include "mascot/RigPlan.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimMotionPreference.h"
#include "platform/sim/SimRunLoop.h"

#include <gtest/gtest.h>

namespace dorvo {
namespace {

class FramePacingTest : public ::testing::Test {
protected:
    FramePacingTest() { animator->setVisible(true, false); }

    // The wait after the frame `seconds` after the animator's epoch.
    double intervalAt(double seconds) const {
        const Date date = addSeconds(animator->epoch(), seconds);
        EXPECT_TRUE(animator->frame(date, true).moving);
        return FramePacing::interval(*animator, date);
    }

    // A wall clock half a second into a blink period (one blink every 4.9 s, 4.6 s in): the blinks closest to the
    // epoch start 4.015 s and 8.915 s after it.
    SimClock clock{dateFromSecondsSince1970(4.9 * 360401000 + 0.5)};
    SimRunLoop runLoop{clock};
    SimMotionPreference motion;
    std::shared_ptr<DorvoAnimator> animator = DorvoAnimator::create(runLoop, clock, motion);
};

TEST_F(FramePacingTest, SmokingLoopSlowsDownOnlyWhileThePoseHolds) {
    struct Case {
        double loopTime; // seconds into the 6.4 s smoking loop, or past it
        double expected;
        const char* what;
    };
    const Case cases[] = {
        {0.3, FramePacing::kIdle, "holding the cigarette before the puff"},
        {1.0, FramePacing::kFast, "raising the cigarette to the mouth"},
        {2.0, FramePacing::kFast, "drawing on it"},
        {3.5, FramePacing::kFast, "exhaling: the puffs fly"},
        {5.0, FramePacing::kFast, "the last puffs fade"},
        {5.6, FramePacing::kIdle, "holding the cigarette after the puff"},
        {6.3, FramePacing::kIdle, "holding, the loop about to start again"},
        {6.4 + 0.5, FramePacing::kIdle, "holding in the second loop"},
        {6.4 + 1.6, FramePacing::kFast, "the second puff"},
        {12.8 + 5.8, FramePacing::kIdle, "holding, a blink 0.115 s away"},
        {12.8 + 5.88, FramePacing::kFast, "holding, a blink due within the next idle frame"},
        {12.8 + 6.0, FramePacing::kFast, "holding while he blinks (18.715 s to 18.885 s)"},
        {12.8 + 6.1, FramePacing::kIdle, "holding after the blink"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(intervalAt(c.loopTime), c.expected) << c.what << " at " << c.loopTime << " s";
    }
}

TEST_F(FramePacingTest, DanceAndTransitionsRunAtSixtyFrames) {
    animator->transition(true, true);
    ASSERT_TRUE(animator->transitioning());
    for (double t = 0; t < 3.95; t += 0.25) {
        EXPECT_DOUBLE_EQ(intervalAt(t), 1.0 / 60) << "the flick and stomp at " << t << " s";
    }
    animator->transition(true, false); // straight into the dance, which swells from stillness in its first 0.1 s
    for (double t = 0.1; t < 4; t += 0.1) {
        EXPECT_DOUBLE_EQ(intervalAt(t), 1.0 / 60) << "dancing at " << t << " s";
    }
}

TEST(FramePacing, EffectsThatMoveOnTheirOwnKeepTheFullRate) {
    const RigState held = RigState::smokingPose();
    const double clock = 4.9 * 360401000 + 0.5; // no blink for the next 4 s
    ASSERT_DOUBLE_EQ(FramePacing::interval(held, held, clock), FramePacing::kIdle);

    struct Case {
        const char* what;
        void (*change)(RigState&);
    };
    const Case cases[] = {
        {"exhaled puffs", [](RigState& s) { s.exhale = 1, s.exhaleAge = 2.0; }},
        {"dust after the stomp", [](RigState& s) { s.impactAge = 0.3; }},
        {"the lighter's flame", [](RigState& s) { s.lighter = 1, s.flame = 0.5; }},
        {"a grinding boot", [](RigState& s) { s.grind = 0.2; }},
        {"a hand moving a tenth of a point", [](RigState& s) { s.leftX += 0.1; }},
    };
    for (const Case& c : cases) {
        RigState changed = held;
        c.change(changed);
        EXPECT_DOUBLE_EQ(FramePacing::interval(held, changed, clock), FramePacing::kFast) << c.what;
    }
    // Effects that are over, or a pose value that moves by less than a twentieth, hold.
    RigState over = held;
    over.exhale = 1;
    over.exhaleAge = 2.1;
    over.impactAge = 0.33;
    over.flame = 1; // no lighter
    RigState later = over;
    later.exhaleAge += FramePacing::kIdle;
    later.impactAge += FramePacing::kIdle;
    later.leftX += 0.04;
    EXPECT_DOUBLE_EQ(FramePacing::interval(over, later, clock), FramePacing::kIdle);
}

} // namespace
} // namespace dorvo
