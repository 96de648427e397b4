// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PowerSnapshot.h"

#include "platform/sim/SimPowerSources.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dorvo {
namespace {

// Two tables drive these tests of PowerSnapshot: one feeds lists of simulated power sources to
// current() and compares the snapshot that comes back, the other asks blocked() whether a
// snapshot, the preferences and the low-power flag together give a reason to hold work back. A
// snapshot is written as mains flag and battery percentage, so {false, 90} is on battery at 90%.
// The second table builds its snapshots directly, without the simulated sources, so a failure
// there points at the guards and not at the reading.
struct CurrentCase {
    std::string name;
    // The outer optional tells "no information" (nullopt) from an empty list; both must read as
    // {true, 100}, a state that does not hold work back.
    std::optional<std::vector<PowerSourceDescription>> sources;
    PowerSnapshot expected;
};

class PowerSnapshotCurrentTest : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(PowerSnapshotCurrentTest, ReadsTheFirstQualifyingSource) {
    SimPowerSources sources;
    sources.setSources(GetParam().sources);
    EXPECT_EQ(PowerSnapshot::current(sources), GetParam().expected);
}

using Sources = std::vector<PowerSourceDescription>;

// The percentage is cut, not rounded up: 4523 of 5000 is 90.46% and reads as 90. In the skipping
// case a missing and a zero capacity come first, so the result must be the third source's 30 of
// 60, 50% on battery.
INSTANTIATE_TEST_SUITE_P(
    Sources, PowerSnapshotCurrentTest,
    ::testing::Values(CurrentCase{"NoInformation", std::nullopt, {true, 100}},
                      CurrentCase{"EmptyList", Sources{}, {true, 100}},
                      CurrentCase{"Truncated", Sources{{4523, 5000, PowerSourceState::BatteryPower}}, {false, 90}},
                      CurrentCase{"OnMains", Sources{{50, 100, PowerSourceState::ACPower}}, {true, 50}},
                      CurrentCase{"MissingStateIsBattery", Sources{{50, 100, std::nullopt}}, {false, 50}},
                      CurrentCase{"SkipsSourcesWithoutCapacities",
                                  Sources{{std::nullopt, 100, PowerSourceState::ACPower},
                                          {10, 0, PowerSourceState::ACPower},
                                          {30, 60, PowerSourceState::BatteryPower}},
                                  {false, 50}},
                      CurrentCase{"NoQualifyingSource",
                                  Sources{{std::nullopt, std::nullopt, PowerSourceState::BatteryPower}},
                                  {true, 100}},
                      // Absurd capacities stay a defined number instead of overflowing.
                      CurrentCase{"HugeCapacity",
                                  Sources{{std::numeric_limits<std::int64_t>::max(), 1, PowerSourceState::ACPower}},
                                  {true, std::numeric_limits<std::int64_t>::max()}}),
    [](const auto& info) { return info.param.name; });

struct BlockedCase {
    std::string name;
    PowerSnapshot power;
    bool acOnly;
    std::int64_t cutoff;
    bool respectLowPower;
    bool lowPower;
    // nullopt means that no guard objects; otherwise the whole text must match.
    std::optional<std::string> reason;
};

class PowerSnapshotBlockedTest : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(PowerSnapshotBlockedTest, GivesTheGuardsReason) {
    const BlockedCase& c = GetParam();
    Preferences preferences;
    preferences.acOnly = c.acOnly;
    preferences.batteryCutoff = c.cutoff;
    preferences.respectLowPower = c.respectLowPower;
    EXPECT_EQ(c.power.blocked(preferences, c.lowPower), c.reason);
}

// The rows with several objections fix the order of the guards: mains only, then battery, then low
// power. At 5% on battery with all three objecting, the mains reason wins. The cutoff itself still
// blocks (15 at 15, but not 16), and so does 0% with a cutoff of 0. On mains the cutoff does not
// count.
INSTANTIATE_TEST_SUITE_P(
    Guards, PowerSnapshotBlockedTest,
    ::testing::Values(
        BlockedCase{"AtCutoff", {false, 15}, false, 15, true, false, "Battery at 15% — saving the last bit."},
        BlockedCase{"AboveCutoff", {false, 16}, false, 15, true, false, std::nullopt},
        BlockedCase{"CutoffZeroAtZero", {false, 0}, false, 0, true, false, "Battery at 0% — saving the last bit."},
        BlockedCase{"CutoffZeroAtOne", {false, 1}, false, 0, true, false, std::nullopt},
        BlockedCase{"CutoffOnMains", {true, 5}, false, 15, true, false, std::nullopt},
        BlockedCase{"AcOnlyOnBattery", {false, 5}, true, 15, true, true, "Waiting for mains power."},
        BlockedCase{"AcOnlyOnMainsSkipsBattery", {true, 5}, true, 15, false, false, std::nullopt},
        BlockedCase{"AcOnlyOnMainsLowPower", {true, 5}, true, 15, true, true, "Low Power Mode is on."},
        BlockedCase{"LowPowerRespected", {true, 100}, false, 15, true, true, "Low Power Mode is on."},
        BlockedCase{"LowPowerIgnored", {true, 100}, false, 15, false, true, std::nullopt},
        BlockedCase{
            "BatteryBeatsLowPower", {false, 12}, false, 15, true, true, "Battery at 12% — saving the last bit."},
        BlockedCase{"NoBatteryNeverBlocked", {}, true, 100, false, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace dorvo
