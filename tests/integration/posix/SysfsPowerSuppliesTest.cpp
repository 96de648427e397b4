// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/SysfsPowerSupplies.h"

#include "engine/PowerSnapshot.h"
#include "support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace dorvo {
namespace {

namespace fs = std::filesystem;

// One supply folder: attribute name -> contents (as the kernel writes them, with a newline).
using Supply = std::map<std::string, std::string>;

// The readings of a folder of power supplies, through the engine's snapshot.
class FakePowerSupplies : public PowerSources {
public:
    explicit FakePowerSupplies(fs::path root) : root_(std::move(root)) {}
    std::optional<std::vector<PowerSourceDescription>> powerSources() const override {
        // Reads the folder anew on every call and caches nothing, so the files must be in place
        // before the snapshot is taken.
        return readSysfsPowerSupplies(root_);
    }
    bool lowPowerModeEnabled() const override { return false; }

private:
    fs::path root_;
};

// Each case is written out as real folders and files, read back, and reduced to two values:
// whether the machine is on mains and its charge.
TEST(SysfsPowerSuppliesTest, SupplyFoldersGiveTheSnapshot) {
    const Supply mainsOn{{"type", "Mains\n"}, {"online", "1\n"}};
    const Supply mainsOff{{"type", "Mains\n"}, {"online", "0\n"}};
    const Supply battery40{
        {"type", "Battery\n"}, {"present", "1\n"}, {"capacity", "40\n"}, {"status", "Discharging\n"}};
    const Supply battery90{{"type", "Battery\n"}, {"capacity", "90\n"}, {"status", "Charging\n"}};
    // Its charge of 3 must not show up: with present at 0 the expected result is the same as for a
    // machine without a battery.
    const Supply removed{{"type", "Battery\n"}, {"present", "0\n"}, {"capacity", "3\n"}, {"status", "Discharging\n"}};
    // The Device scope marks a battery that belongs to a peripheral, so neither its charge nor its
    // status may count.
    const Supply mouse{{"type", "Battery\n"}, {"scope", "Device\n"}, {"capacity", "5\n"}, {"status", "Discharging\n"}};
    const Supply ups{{"type", "UPS\n"}, {"capacity", "61\n"}, {"status", "Discharging\n"}};
    const Supply noCapacity{{"type", "Battery\n"}, {"status", "Discharging\n"}};
    struct Case {
        const char* name;
        std::map<std::string, Supply> supplies;
        PowerSnapshot expected;
    };
    // An online supply outweighs a discharging battery, as in the second case. With no battery to
    // go by, the result is mains and 100 percent. Where BAT0 lacks a capacity, the charge of 90
    // comes from BAT1, yet the expected state is still off mains although BAT1 is charging.
    const Case cases[] = {
        {"laptop on battery", {{"AC", mainsOff}, {"BAT0", battery40}}, {.onAC = false, .percent = 40}},
        {"laptop on mains", {{"AC", mainsOn}, {"BAT0", battery40}}, {.onAC = true, .percent = 40}},
        {"no mains listed, charging", {{"BAT1", battery90}}, {.onAC = true, .percent = 90}},
        {"no mains listed, discharging", {{"BAT0", battery40}}, {.onAC = false, .percent = 40}},
        {"desktop", {{"AC", mainsOn}}, {.onAC = true, .percent = 100}},
        {"nothing at all", {}, {.onAC = true, .percent = 100}},
        {"removed battery", {{"AC", mainsOff}, {"BAT0", removed}}, {.onAC = true, .percent = 100}},
        {"a mouse's battery is not the machine's", {{"hidpp_battery_0", mouse}}, {.onAC = true, .percent = 100}},
        {"UPS on battery", {{"ups", ups}}, {.onAC = false, .percent = 61}},
        {"the first battery in name order decides", {{"BAT1", battery90}, {"BAT0", battery40}}, {false, 40}},
        {"a battery without capacity is skipped", {{"BAT0", noCapacity}, {"BAT1", battery90}}, {false, 90}},
        {"USB-C supply online", {{"ucsi", {{"type", "USB\n"}, {"online", "1\n"}}}, {"BAT0", battery40}}, {true, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so supplies from the previous one cannot leak in.
        testing::TempDir root;
        // The map iterates in key order, so BAT0 is created before BAT1 even where the case lists
        // them the other way round.
        for (const auto& [name, attributes] : c.supplies) {
            fs::create_directories(root.path() / name);
            for (const auto& [attribute, text] : attributes) {
                // The temporary stream closes at the end of the statement, so the text is on disk
                // before the snapshot reads it.
                std::ofstream(root.path() / name / attribute) << text;
            }
        }
        EXPECT_EQ(PowerSnapshot::current(FakePowerSupplies(root.path())), c.expected);
    }
}

// Keeps two answers apart: nullopt when the folder cannot be found, and an empty list when it
// exists but holds no supplies.
TEST(SysfsPowerSuppliesTest, MissingFolderIsNoInformation) {
    testing::TempDir root;
    EXPECT_EQ(readSysfsPowerSupplies(root.path() / "absent"), std::nullopt);
    EXPECT_EQ(readSysfsPowerSupplies(root.path()), std::vector<PowerSourceDescription>{});
}

} // namespace
} // namespace dorvo
