// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AwakeAssertions.h"

#include "platform/sim/SimPowerManagement.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dorvo {
namespace {

class AwakeAssertionsTest : public ::testing::Test {
protected:
    SimPowerManagement power;
    AwakeAssertions assertions{power};
};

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
    EXPECT_TRUE(assertions.set(c.active, c.mode, c.display));
    EXPECT_EQ(assertions.configuration(), c.configuration);
    ASSERT_EQ(power.held().size(), c.type ? 1u : 0u);
    EXPECT_EQ(assertions.count(), c.type ? 1 : 0);
    if (c.type) {
        const auto& held = power.held().begin()->second;
        EXPECT_EQ(held.type, *c.type);
        EXPECT_EQ(held.name, "Dorvo's active shift");
        EXPECT_EQ(power.numberOf(assertions.held()), power.held().begin()->first);
    }
}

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
    EXPECT_TRUE(assertions.set(true, Mode::QuietKeepAwake, false));
    EXPECT_EQ(power.createCalls(), 1);
    EXPECT_EQ(power.releaseCalls(), 0);
    EXPECT_EQ(assertions.count(), 1);
}

TEST_F(AwakeAssertionsTest, SwitchingToDisplayReleasesFirst) {
    assertions.set(true, Mode::Both, false);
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
    EXPECT_FALSE(assertions.set(true, Mode::Both, true));
    EXPECT_TRUE(power.held().empty());
    EXPECT_EQ(assertions.count(), 0);
    EXPECT_EQ(assertions.configuration(), std::nullopt);
    EXPECT_FALSE(assertions.set(true, Mode::Both, true));
    power.setRefuse(false);
    EXPECT_TRUE(assertions.set(true, Mode::Both, true));
    EXPECT_EQ(assertions.configuration(), AssertionType::PreventUserIdleDisplaySleep);
    EXPECT_EQ(power.createCalls(), 4);
}

TEST_F(AwakeAssertionsTest, ALossForgetsTheAssertionSoTheNextSetTakesItAgain) {
    int told = 0;
    assertions.setLostHandler([&] { ++told; });
    // Another holder on the same system: its losses are none of ours.
    AwakeAssertions other(power);
    ASSERT_TRUE(other.set(true, Mode::Both, false));
    ASSERT_TRUE(assertions.set(true, Mode::Both, true));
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
    EXPECT_NE(power.numberOf(assertions.held()), ours);
    EXPECT_EQ(power.releaseCalls(), released);
}

TEST(AwakeAssertionsLifetimeTest, DestructionReleases) {
    SimPowerManagement power;
    {
        AwakeAssertions assertions(power);
        assertions.set(true, Mode::QuietKeepAwake, true);
        ASSERT_EQ(power.held().size(), 1u);
    }
    EXPECT_TRUE(power.held().empty());
}

} // namespace
} // namespace dorvo
