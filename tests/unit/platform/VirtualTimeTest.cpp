// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DefaultsMap.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimLocaleFormat.h"
#include "platform/sim/SimRunLoop.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvo {
namespace {

// Checks the simulated clock and the run loop that works on it, then the US English time
// formatting and the conversions of the in-memory defaults. Run loop tests schedule blocks,
// advance time in one call and compare the names and uptimes noted in `fired`. Nothing waits for
// real time.
class VirtualTimeTest : public ::testing::Test {
protected:
    SimClock clock;
    // Built on `clock`, so it must be declared after it.
    SimRunLoop loop{clock};
    std::vector<std::string> fired;

    // Records the block's name together with the uptime at which it ran.
    std::function<void()> record(std::string name) {
        // Uptime is counted from its start at 1000 and cut to whole seconds, so a block run at 3.5
        // is noted as "@3".
        return [this, name] { fired.push_back(name + "@" + std::to_string(static_cast<int>(clock.uptime() - 1000))); };
    }
};

TEST_F(VirtualTimeTest, FiresDueWorkInTimeOrderWithTiesInSchedulingOrder) {
    loop.after(5, record("late"));
    loop.scheduleTimer(2, true, 0.2, RunLoopMode::Common, record("tick"));
    loop.after(2, record("tie"));
    loop.after(0, record("now"));
    loop.after(99, record("never"))->cancel();

    loop.advance(6.5);

    // At 2 the tick comes before the tie because it was scheduled first. The cancelled block does
    // not appear.
    EXPECT_EQ(fired, (std::vector<std::string>{"now@0", "tick@2", "tie@2", "tick@4", "late@5", "tick@6"}));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1006.5);
    EXPECT_EQ(loop.pendingWork(), 0);
    ASSERT_EQ(loop.timers().size(), 1u);
    // The timer fired at 2, 4 and 6 and is next due at 8, which is 1.5 after 6.5.
    EXPECT_DOUBLE_EQ(loop.timers()[0].dueIn, 1.5);
    EXPECT_DOUBLE_EQ(loop.timers()[0].tolerance, 0.2);
}

TEST_F(VirtualTimeTest, BlocksMayInvalidateAndScheduleWhileTimeAdvances) {
    std::shared_ptr<Timer> timer;
    int ticks = 0;
    timer = loop.scheduleTimer(1, true, 0, RunLoopMode::Default, [&] {
        if (++ticks == 3) {
            // The timer stops itself from inside its own block, and the work added there still
            // runs at 3.5 within the same `advance`.
            timer->invalidate();
            loop.after(0.5, record("follow-up"));
        }
    });
    auto oneShot = loop.scheduleTimer(10, false, 0, RunLoopMode::Default, record("one-shot"));

    loop.advance(20);

    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(fired, (std::vector<std::string>{"follow-up@3", "one-shot@10"}));
}

TEST_F(VirtualTimeTest, WallTimeFollowsUptimeWithoutDriftAndCanJumpAlone) {
    const Date start = clock.now();
    for (int i = 0; i < 54000; ++i) {
        clock.advance(0.1);
    }
    // Wall time and uptime never drift apart, however the steps round.
    EXPECT_EQ(clock.now(), addSeconds(start, clock.uptime() - 1000));
    // 54000 steps of 0.1 make 5400 seconds; the tolerance allows for 0.1 having no exact binary
    // form.
    EXPECT_NEAR(secondsBetween(start, clock.now()), 5400, 1e-6);

    // The user sets the clock back an hour: wall time jumps, uptime does not.
    const double uptime = clock.uptime();
    clock.setNow(addSeconds(clock.now(), -3600));
    clock.advance(1);
    // 5400 less 3600 plus 1.
    EXPECT_NEAR(secondsBetween(start, clock.now()), 1801, 1e-6);
    EXPECT_DOUBLE_EQ(clock.uptime(), uptime + 1);
}

TEST(SimLocaleFormatTest, FormatsUsEnglish) {
    SimLocaleFormat format;
    EXPECT_EQ(format.shortTime({2026, 12, 14, 15, 45, 0, 2}), "3:45 PM");
    // Hour 0 is written as 12 AM, and hour 12 below as 12 PM.
    EXPECT_EQ(format.shortTime({2026, 12, 14, 0, 5, 0, 2}), "12:05 AM");
    EXPECT_EQ(format.abbreviatedDateTime({2026, 12, 14, 9, 0, 0, 2}), "Dec 14, 2026 at 9:00 AM");
    EXPECT_EQ(format.abbreviatedDateTime({2027, 1, 3, 12, 30, 0, 1}), "Jan 3, 2027 at 12:30 PM");
}

TEST(DefaultsMapTest, ReadsAcrossKindsAsAUserDefaultsStoreDoes) {
    DefaultsMap defaults;
    EXPECT_EQ(defaults.integer("absent"), 0);
    EXPECT_FALSE(defaults.boolean("absent"));
    EXPECT_FALSE(defaults.string("absent"));
    EXPECT_FALSE(defaults.data("absent"));

    defaults.setInteger("number", 42);
    defaults.setBool("flag", true);
    defaults.setString("text", "17");
    defaults.setData("blob", Bytes{1, 2});
    EXPECT_EQ(defaults.string("number"), "42");
    EXPECT_EQ(defaults.integer("flag"), 1);
    EXPECT_EQ(defaults.integer("text"), 17);
    // Text is not handed out as bytes, nor bytes as text; read as a number, bytes give 0 like an
    // absent key.
    EXPECT_FALSE(defaults.data("text"));
    EXPECT_FALSE(defaults.string("blob"));
    EXPECT_EQ(defaults.integer("blob"), 0);
    EXPECT_EQ(defaults.data("blob"), (Bytes{1, 2}));
    // Counts the four sets above; the reads add nothing.
    EXPECT_EQ(defaults.writeCount(), 4);
}

} // namespace
} // namespace dorvo
