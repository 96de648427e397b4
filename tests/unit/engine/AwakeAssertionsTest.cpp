// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AwakeAssertions.h"

#include "platform/sim/SimPowerManagement.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dorvo {
namespace {

// Runs an assertion holder against a simulated power service, so a test can compare what the
// holder claims with what the system really holds. The service is declared first because the
// holder is built on it and gives its assertion back on destruction; members are destroyed in
// reverse order, so the service is still there then.
class AwakeAssertionsTest : public ::testing::Test {
protected:
    SimPowerManagement power;
    AwakeAssertions assertions{power};
};

// One wanted state and its result. The configuration is what the holder reports, the type is what
// the system holds; in both, an absent value means that nothing is held.
struct WantedCase {
    std::string name;
    bool active;
    Choice<Mode> mode;
    bool display;
    std::optional<AssertionType> configuration;
    std::optional<AssertionType> type;
};

class AwakeAssertionsWantedTest : public AwakeAssertionsTest, public ::testing::WithParamInterface<WantedCase> {};

TEST_P(AwakeAssertionsWantedTest, HoldsWhatTheModeAsksFor) {
    const WantedCase& c = GetParam();
    // True means that the wanted state was reached, not that something is held: the Wiggle and
    // inactive rows return true with a count of 0.
    EXPECT_TRUE(assertions.set(c.active, c.mode, c.display));
    EXPECT_EQ(assertions.configuration(), c.configuration);
    ASSERT_EQ(power.held().size(), c.type ? 1u : 0u);
    EXPECT_EQ(assertions.count(), c.type ? 1 : 0);
    if (c.type) {
        const auto& held = power.held().begin()->second;
        EXPECT_EQ(held.type, *c.type);
        EXPECT_EQ(held.name, "Dorvo's active shift");
        // Ties the handle kept by the holder to the system's own number, so the held entry is
        // known to be this one.
        EXPECT_EQ(power.numberOf(assertions.held()), power.held().begin()->first);
    }
}

// The display flag picks the kind: false asks against system sleep, true against display sleep.
// The Wiggle row sets the flag on purpose, to show that it takes nothing by itself. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, AwakeAssertionsWantedTest,
    ::testing::Values(WantedCase{"QuietSystem", true, Mode::QuietKeepAwake, false,
                                 AssertionType::PreventUserIdleSystemSleep, AssertionType::PreventUserIdleSystemSleep},
                      WantedCase{"BothDisplay", true, Mode::Both, true, AssertionType::PreventUserIdleDisplaySleep,
                                 AssertionType::PreventUserIdleDisplaySleep},
                      WantedCase{"WiggleNothing", true, Mode::Wiggle, true, std::nullopt, std::nullopt},
                      // Only "Wiggle" goes without; an unknown mode holds one.
                      WantedCase{"UnknownModeHolds", true, Choice<Mode>::fromStored("Sideways"), false,
                                 AssertionType::PreventUserIdleSystemSleep, AssertionType::PreventUserIdleSystemSleep},
                      WantedCase{"InactiveNothing", false, Mode::Both, false, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(AwakeAssertionsTest, NeverRecreatesAnIdenticalAssertion) {
    EXPECT_TRUE(assertions.set(true, Mode::Both, false));
    EXPECT_TRUE(assertions.set(true, Mode::Both, false));
    // A different mode but the same kind of assertion, since the display is not wanted in either.
    // The comparison is made on the kind, so there is no second creation and no release.
    EXPECT_TRUE(assertions.set(true, Mode::QuietKeepAwake, false));
    EXPECT_EQ(power.createCalls(), 1);
    EXPECT_EQ(power.releaseCalls(), 0);
    EXPECT_EQ(assertions.count(), 1);
}

TEST_F(AwakeAssertionsTest, SwitchingToDisplayReleasesFirst) {
    assertions.set(true, Mode::Both, false);
    // Read before the switch, because afterwards the handle belongs to the new assertion.
    std::uint32_t systemId = *power.numberOf(assertions.held());
    assertions.set(true, Mode::Both, true);
    EXPECT_EQ(power.releaseCalls(), 1);
    EXPECT_EQ(power.held().count(systemId), 0u);
    ASSERT_EQ(power.held().size(), 1u);
    EXPECT_EQ(power.held().begin()->second.type, AssertionType::PreventUserIdleDisplaySleep);
    EXPECT_EQ(assertions.count(), 1);
}

TEST_F(AwakeAssertionsTest, StoppingReleases) {
    assertions.set(true, Mode::QuietKeepAwake, false);
    EXPECT_TRUE(assertions.set(false, Mode::QuietKeepAwake, false));
    EXPECT_TRUE(power.held().empty());
    EXPECT_EQ(assertions.configuration(), std::nullopt);
}

TEST_F(AwakeAssertionsTest, RefusalHoldsNothingAndTheNextCallRetries) {
    assertions.set(true, Mode::Both, false);
    power.setRefuse(true);
    // The system assertion is released before the display one is asked for, so a refusal leaves
    // nothing at all rather than the old kind.
    EXPECT_FALSE(assertions.set(true, Mode::Both, true));
    EXPECT_TRUE(power.held().empty());
    EXPECT_EQ(assertions.count(), 0);
    EXPECT_EQ(assertions.configuration(), std::nullopt);
    EXPECT_FALSE(assertions.set(true, Mode::Both, true));
    power.setRefuse(false);
    EXPECT_TRUE(assertions.set(true, Mode::Both, true));
    EXPECT_EQ(assertions.configuration(), AssertionType::PreventUserIdleDisplaySleep);
    // One granted creation, two refused and one granted again. A refusal is not remembered as the
    // current state; otherwise the later calls would count as unchanged and never ask.
    EXPECT_EQ(power.createCalls(), 4);
}

TEST_F(AwakeAssertionsTest, ALossForgetsTheAssertionSoTheNextSetTakesItAgain) {
    int told = 0;
    assertions.setLostHandler([&] { ++told; });
    // Another holder on the same system: its losses are none of ours.
    AwakeAssertions other(power);
    ASSERT_TRUE(other.set(true, Mode::Both, false));
    ASSERT_TRUE(assertions.set(true, Mode::Both, true));
    // Kept for later, since the holder forgets its handle when the assertion is lost.
    std::uint32_t ours = *power.numberOf(assertions.held());

    ASSERT_TRUE(power.loseAssertion(*power.numberOf(other.held())));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(assertions.count(), 1);

    ASSERT_TRUE(power.loseAssertion(ours));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(assertions.count(), 0);
    EXPECT_EQ(assertions.configuration(), std::nullopt);
    // The same wanted state is no longer "unchanged": it is taken again, and the lost one is not released.
    int released = power.releaseCalls();
    EXPECT_TRUE(assertions.set(true, Mode::Both, true));
    EXPECT_EQ(assertions.count(), 1);
    // A new number proves that a fresh assertion was taken and the lost one was not reported as
    // still held.
    EXPECT_NE(power.numberOf(assertions.held()), ours);
    EXPECT_EQ(power.releaseCalls(), released);
}

// A slow system answers later. Meanwhile nothing is held, nothing says so, and the same assertion is not asked for
// twice; the answer reaches the handler, and a refusal is reported once, by the next set.
TEST_F(AwakeAssertionsTest, APendingAssertionCountsOnlyOnceAnsweredAndIsAskedForOnce) {
    struct Case {
        const char* name;
        bool grant;
    };
    for (const Case& c : {Case{"granted", true}, Case{"refused", false}}) {
        SCOPED_TRACE(c.name);
        SimPowerManagement slow;
        // Creations now stay unanswered until answerPending is called, which lets the test look at
        // the time in between.
        slow.setHoldAnswers(true);
        AwakeAssertions holder(slow);
        int answers = 0;
        holder.setAnswerHandler([&] { ++answers; });

        // True here only says that the request was not refused. The checks below show that nothing
        // is held yet.
        EXPECT_TRUE(holder.set(true, Mode::QuietKeepAwake, false));
        EXPECT_TRUE(holder.pending());
        EXPECT_EQ(holder.count(), 0);
        EXPECT_EQ(holder.configuration(), std::nullopt);
        EXPECT_EQ(holder.held(), nullptr);
        // Mode::Both without the display wants the same kind as the pending request, so the
        // creation count stays at 1.
        EXPECT_TRUE(holder.set(true, Mode::Both, false));
        EXPECT_EQ(slow.createCalls(), 1);
        EXPECT_EQ(answers, 0);

        ASSERT_TRUE(slow.answerPending(c.grant));
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(holder.pending());
        EXPECT_EQ(holder.count(), c.grant ? 1 : 0);
        EXPECT_EQ(slow.held().size(), c.grant ? 1u : 0u);
        // The refusal reaches the next call that still wants it; the call after that asks again.
        EXPECT_EQ(holder.set(true, Mode::QuietKeepAwake, false), c.grant);
        // The refused case returned false just above without asking the system again: that call
        // only delivered the stored refusal.
        EXPECT_EQ(slow.createCalls(), 1);
        EXPECT_TRUE(holder.set(true, Mode::QuietKeepAwake, false));
        // When granted, the assertion is already held and nothing is asked. When refused, this is
        // the second creation, and it is pending in its turn.
        EXPECT_EQ(slow.createCalls(), c.grant ? 1 : 2);
        EXPECT_EQ(holder.pending(), !c.grant);
    }
}

// The shift ends, or wants the other kind, before the system answered: the answer that comes later grants nothing
// that stays held, and it is news to nobody.
TEST_F(AwakeAssertionsTest, AnAssertionGivenUpWhilePendingHoldsNothingWhenItsAnswerComes) {
    struct Case {
        const char* name;
        std::function<void(AwakeAssertions&)> giveUp;
        // 1 when the request is simply dropped, 2 when the display kind is requested in its place.
        std::size_t asked; // creations in all
    };
    const Case cases[] = {
        {"released", [](AwakeAssertions& a) { a.release(); }, 1},
        {"no longer wanted", [](AwakeAssertions& a) { EXPECT_TRUE(a.set(false, Mode::QuietKeepAwake, false)); }, 1},
        {"the display wanted instead", [](AwakeAssertions& a) { EXPECT_TRUE(a.set(true, Mode::QuietKeepAwake, true)); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPowerManagement slow;
        slow.setHoldAnswers(true);
        AwakeAssertions holder(slow);
        int answers = 0;
        holder.setAnswerHandler([&] { ++answers; });

        ASSERT_TRUE(holder.set(true, Mode::QuietKeepAwake, false));
        c.giveUp(holder);
        EXPECT_EQ(slow.createCalls(), static_cast<int>(c.asked));
        // In the display case two requests are open, and this answers the abandoned one. Its grant
        // is given back at once, and the handler hears nothing of it.
        ASSERT_TRUE(slow.answerPending(true));
        EXPECT_EQ(slow.lateGrantsGivenBack(), 1);
        EXPECT_EQ(answers, 0);
        EXPECT_TRUE(slow.held().empty());
        EXPECT_EQ(holder.count(), 0);
        if (c.asked == 2) {
            // The display one is still asked for, and counts once granted.
            EXPECT_TRUE(holder.pending());
            // The second answer belongs to the display request, which is still wanted, so it is
            // the first to reach the handler.
            ASSERT_TRUE(slow.answerPending(true));
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(holder.configuration(), AssertionType::PreventUserIdleDisplaySleep);
        } else {
            EXPECT_FALSE(holder.pending());
        }
    }
}

TEST(AwakeAssertionsLifetimeTest, DestructionReleases) {
    SimPowerManagement power;
    {
        // The inner scope ends the holder's life before the service's, so the service can still be
        // asked what it holds.
        AwakeAssertions assertions(power);
        assertions.set(true, Mode::QuietKeepAwake, true);
        ASSERT_EQ(power.held().size(), 1u);
    }
    EXPECT_TRUE(power.held().empty());
}

} // namespace
} // namespace dorvo
