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
    std::string mode;
    bool display;
    std::string configuration;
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
        EXPECT_EQ(assertions.ids(), std::vector<std::uint32_t>{power.held().begin()->first});
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AwakeAssertionsWantedTest,
                         ::testing::Values(WantedCase{"QuietSystem", true, "Quiet keep awake", false, "system",
                                                      AssertionType::PreventUserIdleSystemSleep},
                                           WantedCase{"BothDisplay", true, "Both", true, "display",
                                                      AssertionType::PreventUserIdleDisplaySleep},
                                           WantedCase{"WiggleNothing", true, "Wiggle", true, "", std::nullopt},
                                           // Only "Wiggle" goes without; an unknown mode holds one.
                                           WantedCase{"UnknownModeHolds", true, "Sideways", false, "system",
                                                      AssertionType::PreventUserIdleSystemSleep},
                                           WantedCase{"InactiveNothing", false, "Both", false, "", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AwakeAssertionsTest, NeverRecreatesAnIdenticalAssertion) {
    EXPECT_TRUE(assertions.set(true, "Both", false));
    EXPECT_TRUE(assertions.set(true, "Both", false));
    EXPECT_TRUE(assertions.set(true, "Quiet keep awake", false));
    EXPECT_EQ(power.createCalls(), 1);
    EXPECT_EQ(power.releaseCalls(), 0);
    EXPECT_EQ(assertions.count(), 1);
}

TEST_F(AwakeAssertionsTest, SwitchingToDisplayReleasesFirst) {
    assertions.set(true, "Both", false);
    std::uint32_t systemId = assertions.ids().front();
    assertions.set(true, "Both", true);
    EXPECT_EQ(power.releaseCalls(), 1);
    EXPECT_EQ(power.held().count(systemId), 0u);
    ASSERT_EQ(power.held().size(), 1u);
    EXPECT_EQ(power.held().begin()->second.type, AssertionType::PreventUserIdleDisplaySleep);
    EXPECT_EQ(assertions.count(), 1);
}

TEST_F(AwakeAssertionsTest, StoppingReleases) {
    assertions.set(true, "Quiet keep awake", false);
    EXPECT_TRUE(assertions.set(false, "Quiet keep awake", false));
    EXPECT_TRUE(power.held().empty());
    EXPECT_EQ(assertions.configuration(), "");
}

TEST_F(AwakeAssertionsTest, RefusalHoldsNothingAndTheNextCallRetries) {
    assertions.set(true, "Both", false);
    power.setRefuse(true);
    EXPECT_FALSE(assertions.set(true, "Both", true));
    EXPECT_TRUE(power.held().empty());
    EXPECT_EQ(assertions.count(), 0);
    EXPECT_EQ(assertions.configuration(), "");
    EXPECT_FALSE(assertions.set(true, "Both", true));
    power.setRefuse(false);
    EXPECT_TRUE(assertions.set(true, "Both", true));
    EXPECT_EQ(assertions.configuration(), "display");
    EXPECT_EQ(power.createCalls(), 4);
}

TEST_F(AwakeAssertionsTest, ALossForgetsTheAssertionSoTheNextSetTakesItAgain) {
    int told = 0;
    assertions.setLostHandler([&] { ++told; });
    // Another holder on the same system: its losses are none of ours.
    AwakeAssertions other(power);
    ASSERT_TRUE(other.set(true, "Both", false));
    ASSERT_TRUE(assertions.set(true, "Both", true));
    std::uint32_t ours = assertions.ids().front();

    ASSERT_TRUE(power.loseAssertion(other.ids().front()));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(assertions.count(), 1);

    ASSERT_TRUE(power.loseAssertion(ours));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(assertions.count(), 0);
    EXPECT_EQ(assertions.configuration(), "");
    // The same wanted state is no longer "unchanged": it is taken again, and the lost one is not released.
    int released = power.releaseCalls();
    EXPECT_TRUE(assertions.set(true, "Both", true));
    EXPECT_EQ(assertions.count(), 1);
    EXPECT_NE(assertions.ids().front(), ours);
    EXPECT_EQ(power.releaseCalls(), released);
}

TEST(AwakeAssertionsLifetimeTest, DestructionReleases) {
    SimPowerManagement power;
    {
        AwakeAssertions assertions(power);
        assertions.set(true, "Quiet keep awake", true);
        ASSERT_EQ(power.held().size(), 1u);
    }
    EXPECT_TRUE(power.held().empty());
}

} // namespace
} // namespace dorvo
