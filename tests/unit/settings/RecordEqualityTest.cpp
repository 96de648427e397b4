// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsJsonTestSupport.h"
#include "settings/Preferences.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace dorvo {
namespace {

using namespace settingstest;

// Pins down what equality means for Preferences and the records nested in it. The tests build two
// values, alter one or both, and compare them as whole records, so the result depends on how
// strings, doubles and lists compare inside. Text is equal when it is canonically equivalent, and
// numbers follow ordinary floating-point comparison.
TEST(RecordEqualityTest, DefaultsAndCopiesAreEqual) {
    EXPECT_EQ(Preferences(), Preferences());
    auto busy = busyPreferences();
    auto copy = busy;
    EXPECT_EQ(copy, busy);
    // If the copy shared its rule list with the original, this edit would show in both and they
    // would still be equal.
    copy.rules[0].name += "!";
    EXPECT_NE(copy, busy) << "copies share nothing";
}

TEST(RecordEqualityTest, EachFieldTakesPart) {
    const std::vector<std::function<void(Preferences&)>> changes = {
        [](auto& p) { p.mode = Mode::Wiggle; },
        [](auto& p) { p.displayAwake = false; },
        [](auto& p) { p.idleSeconds = 43; },
        [](auto& p) { p.pattern = Pattern::Vertical; },
        [](auto& p) { p.screen = ScreenChoice::display(3); },
        [](auto& p) { p.customRegion = false; },
        [](auto& p) { p.regionX += 1; },
        [](auto& p) { p.regionY += 1; },
        [](auto& p) { p.regionWidth += 1; },
        [](auto& p) { p.regionHeight -= 1; },
        [](auto& p) { p.acOnly = false; },
        [](auto& p) { p.batteryCutoff = 89; },
        [](auto& p) { p.respectLowPower = true; },
        [](auto& p) { p.hotkey = Shortcut::None; },
        [](auto& p) { p.notify = false; },
        [](auto& p) { p.displayTrigger = false; },
        [](auto& p) { p.volumeTrigger = "Other"; },
        [](auto& p) { p.endWithApp = ""; },
        [](auto& p) { std::swap(p.rules[0], p.rules[1]); }, // order counts
        [](auto& p) { std::swap(p.rosters[0], p.rosters[1]); },
        [](auto& p) { p.rules[0].id = Uuid::random(); },
        [](auto& p) { p.rules[0].bundleID = "com.example.cafe"; },
        [](auto& p) { p.rules[0].action = RuleAction::ActivateWhileOpen; },
        [](auto& p) { p.rules[0].enabled = true; },
        [](auto& p) { std::swap(p.rosters[0].days[0], p.rosters[0].days[1]); },
        [](auto& p) { p.rosters[0].lunchEnd = 1438; },
        [](auto& p) { p.rules.pop_back(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new fixture for each change, so an earlier edit such as pop_back cannot carry over
        // into the next one.
        auto changed = busyPreferences();
        changes[i](changed);
        EXPECT_NE(changed, busyPreferences()) << "change " << i;
    }
}

TEST(RecordEqualityTest, StringsCompareCanonically) {
    auto a = busyPreferences();
    // Copied from a, so the ids match and only the spellings below differ.
    auto b = a;
    a.rules[0].name = "Caf\u00E9";
    // An e plus a combining accent takes three UTF-8 bytes, the single é above takes two, so a
    // byte comparison would call them different.
    b.rules[0].name = "Cafe\u0301";
    a.volumeTrigger = "\u00C5rhus";
    b.volumeTrigger = "A\u030Arhus";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.rules[0], b.rules[0]);
}

TEST(RecordEqualityTest, DoublesCompareNumerically) {
    Preferences a;
    Preferences b;
    a.regionX = 0.0;
    b.regionX = -0.0;
    EXPECT_EQ(a, b);
    // NaN is unequal even to itself, so records holding one never match, not even a copy.
    a.regionY = b.regionY = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace dorvo
