// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsSafety.h"

#include "SettingsJsonTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace dorvo {
namespace {

using namespace settingstest;

// A dotted identifier of exactly `length` bytes.
std::string bundleOfLength(std::size_t length) {
    std::string value = "com.";
    // The prefix takes 4 bytes, so `length` must be at least 4; below that the unsigned
    // subtraction wraps round. For 255 it adds 251 letters.
    value.append(length - value.size(), 'a');
    return value;
}

// `empty` is the permission passed to the check, not a statement about `value`.
struct BundleCase {
    std::string value;
    bool empty;
    bool valid;
};

// Gives GoogleTest a readable form of the case for its output.
void PrintTo(const BundleCase& c, std::ostream* os) {
    *os << '"' << c.value << "\" empty " << c.empty;
}

class BundleIDTest : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleIDTest, Answers) {
    EXPECT_EQ(SettingsSafety::bundleID(GetParam().value, GetParam().empty), GetParam().valid) << GetParam().value;
}

// The permission decides the result for an empty string only; a filled identifier gets the same
// answer either way. An identifier needs at least two parts, none of them empty, so "com",
// ".com.x" and "com.x." all fail. Underscores, spaces and non-ASCII letters are refused, while
// hyphens and digits pass. The length limit is 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, BundleIDTest,
    ::testing::Values(BundleCase{"", true, true}, BundleCase{"", false, false}, BundleCase{"com", false, false},
                      BundleCase{".com.x", false, false}, BundleCase{"com..x", false, false},
                      BundleCase{"com.x.", false, false}, BundleCase{"com.my_app", false, false},
                      BundleCase{"com.exämple.app", false, false}, BundleCase{"com.example app", false, false},
                      BundleCase{"com.Example-App.1", false, true}, BundleCase{"com.Example-App.1", true, true},
                      BundleCase{bundleOfLength(255), false, true}, BundleCase{bundleOfLength(256), false, false}));

// `maximum` counts bytes, and `empty` also admits text that is nothing but white space.
struct TextCase {
    std::string value;
    std::size_t maximum;
    bool empty;
    bool valid;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.value << "\" maximum " << c.maximum << " empty " << c.empty;
}

class TextCheckTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCheckTest, Answers) {
    const auto& c = GetParam();
    EXPECT_EQ(SettingsSafety::text(c.value, c.maximum, c.empty), c.valid) << c.value;
}

// The euro sign takes three bytes in UTF-8, so 85 letters plus the sign make exactly 88 and pass,
// while 86 make 89 and fail. Permission to be empty does not lift the ban on control characters.
// The direction marks and the zero-width space are refused in the middle of otherwise ordinary
// text, since they do not show when the text is displayed.
INSTANTIATE_TEST_SUITE_P(
    Values, TextCheckTest,
    ::testing::Values(TextCase{std::string(256, 'x'), 256, false, true},
                      TextCase{std::string(257, 'x'), 256, false, false},
                      TextCase{std::string(85, 'x') + "€", 88, false, true}, // the limit counts UTF-8 bytes
                      TextCase{std::string(86, 'x') + "€", 88, false, false},
                      TextCase{" \u3000\u2029 ", 256, false, false}, // only white space and line breaks
                      TextCase{" \u3000\u2029 ", 256, true, true},   // allowed when empty is
                      TextCase{"  \n", 256, true, false},            // a line feed is a control character
                      TextCase{"", 256, false, false}, TextCase{"", 256, true, true},
                      TextCase{" padded ", 8, false, true}, // length is of the untrimmed value
                      TextCase{" padded ", 7, false, false}, TextCase{"evil\u202Etxt", 256, false, false},
                      TextCase{"tab\there", 256, false, false}, TextCase{"zero\u200Bwidth", 256, false, false},
                      TextCase{"iso\u2068late", 256, false, false}, TextCase{"bad \xC3", 256, false, false},
                      TextCase{"Café ☕", 256, false, true}));

// ---- preferences ------------------------------------------------------------------------------

struct PreferencesCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(Preferences&)> change;
    bool valid;
};

class PreferencesCheckTest : public ::testing::TestWithParam<PreferencesCase> {};

TEST_P(PreferencesCheckTest, Answers) {
    auto preferences = busyPreferences();
    // Confirms that the starting record is valid, so that a refusal further down can only come
    // from the change.
    ASSERT_TRUE(SettingsSafety::preferences(preferences));
    GetParam().change(preferences);
    EXPECT_EQ(SettingsSafety::preferences(preferences), GetParam().valid);
}

std::vector<AppRule> manyRules(std::size_t count) {
    std::vector<AppRule> rules;
    for (std::size_t i = 0; i < count; ++i) {
        // The rules share a name and a bundle id, which is allowed. Each gets an id of its own by
        // default, without which the list of 32 would be refused for repeated ids.
        rules.emplace_back("App", "com.example.app");
    }
    return rules;
}

// Constants at namespace scope can be used by the lambdas in the table without being captured.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Most limits are tested on both sides: idle time accepts 2 and 600 but not 1 or 601, and the
// battery cutoff accepts 0 but not 91. fromStored builds choices from text that matches no known
// value, which the enum constants cannot express. A display must be written exactly as "Display "
// and a number from 1 to 32, without a leading zero or a sign. NaN and infinities need their own
// cases, because NaN is false in every ordered comparison and can slip through a careless range
// test.
INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesCheckTest,
    ::testing::Values(
        PreferencesCase{"display32", [](auto& p) { p.screen = ScreenChoice::display(32); }, true},
        PreferencesCase{"display1", [](auto& p) { p.screen = ScreenChoice::display(1); }, true},
        PreferencesCase{"cursor", [](auto& p) { p.screen = ScreenChoice::cursorScreen(); }, true},
        PreferencesCase{"display33", [](auto& p) { p.screen = ScreenChoice::fromStored("Display 33"); }, false},
        PreferencesCase{"display0", [](auto& p) { p.screen = ScreenChoice::fromStored("Display 0"); }, false},
        PreferencesCase{"display01", [](auto& p) { p.screen = ScreenChoice::fromStored("Display 01"); }, false},
        PreferencesCase{"displayLower", [](auto& p) { p.screen = ScreenChoice::fromStored("display 1"); }, false},
        PreferencesCase{"displayBare", [](auto& p) { p.screen = ScreenChoice::fromStored("Display "); }, false},
        PreferencesCase{"displaySign", [](auto& p) { p.screen = ScreenChoice::fromStored("Display +1"); }, false},
        PreferencesCase{"mode", [](auto& p) { p.mode = Choice<Mode>::fromStored("wiggle"); }, false},
        PreferencesCase{"quiet", [](auto& p) { p.mode = Mode::QuietKeepAwake; }, true},
        PreferencesCase{"pattern", [](auto& p) { p.pattern = Choice<Pattern>::fromStored("Zigzag"); }, false},
        PreferencesCase{"hotkey", [](auto& p) { p.hotkey = Choice<Shortcut>::fromStored("⌃⌥X"); }, false},
        PreferencesCase{"hotkeySpace", [](auto& p) { p.hotkey = Shortcut::ControlOptionSpace; }, true},
        PreferencesCase{"idle1", [](auto& p) { p.idleSeconds = 1; }, false},
        PreferencesCase{"idle2", [](auto& p) { p.idleSeconds = 2; }, true},
        PreferencesCase{"idle600", [](auto& p) { p.idleSeconds = 600; }, true},
        PreferencesCase{"idle601", [](auto& p) { p.idleSeconds = 601; }, false},
        PreferencesCase{"batteryMinus1", [](auto& p) { p.batteryCutoff = -1; }, false},
        PreferencesCase{"battery0", [](auto& p) { p.batteryCutoff = 0; }, true},
        PreferencesCase{"battery91", [](auto& p) { p.batteryCutoff = 91; }, false},
        PreferencesCase{"width05", [](auto& p) { p.regionWidth = 0.5; }, false},
        PreferencesCase{"height1", [](auto& p) { p.regionHeight = 1; }, true},
        PreferencesCase{"heightHuge", [](auto& p) { p.regionHeight = 100000.5; }, false},
        PreferencesCase{"xMinimum", [](auto& p) { p.regionX = -100000; }, true},
        PreferencesCase{"xOver", [](auto& p) { p.regionX = 100000.5; }, false},
        PreferencesCase{"yNaN", [](auto& p) { p.regionY = kNaN; }, false},
        PreferencesCase{"xInfinite", [](auto& p) { p.regionX = -kInfinity; }, false},
        PreferencesCase{"widthInfinite", [](auto& p) { p.regionWidth = kInfinity; }, false},
        PreferencesCase{"volumeSpaces", [](auto& p) { p.volumeTrigger = "   "; }, true},
        PreferencesCase{"volume128", [](auto& p) { p.volumeTrigger = std::string(128, 'v'); }, true},
        PreferencesCase{"volume129", [](auto& p) { p.volumeTrigger = std::string(129, 'v'); }, false},
        PreferencesCase{"volumeNewline", [](auto& p) { p.volumeTrigger = "Disk\n"; }, false},
        PreferencesCase{"endWithAppEmpty", [](auto& p) { p.endWithApp = ""; }, true},
        PreferencesCase{"endWithAppBad", [](auto& p) { p.endWithApp = "com"; }, false},
        PreferencesCase{"rules32", [](auto& p) { p.rules = manyRules(32); }, true},
        PreferencesCase{"rules33", [](auto& p) { p.rules = manyRules(33); }, false},
        PreferencesCase{"rosters33", [](auto& p) { p.rosters = std::vector<Roster>(33); }, false},
        PreferencesCase{"ruleSameID",
                        [](auto& p) {
                            // Everything but the id differs from the first rule, so the repeated
                            // id alone causes the refusal.
                            p.rules[1] = AppRule("Other", "org.other.app", RuleAction::ActivateWhileOpen, true, p.rules[0].id);
                        },
                        false},
        PreferencesCase{"rosterSameID", [](auto& p) { p.rosters[1].id = p.rosters[0].id; }, false},
        PreferencesCase{"ruleNameBlank", [](auto& p) { p.rules[0].name = " \t"; }, false},
        PreferencesCase{"ruleName257", [](auto& p) { p.rules[0].name = std::string(257, 'n'); }, false},
        PreferencesCase{"ruleNameBidi", [](auto& p) { p.rules[0].name = "a\u202Eb"; }, false},
        PreferencesCase{"ruleBundleEmpty", [](auto& p) { p.rules[0].bundleID = ""; }, false},
        PreferencesCase{"ruleAction", [](auto& p) { p.rules[0].action = Choice<RuleAction>::fromStored("Pause while open"); }, false},
        PreferencesCase{"rosterNoDays", [](auto& p) { p.rosters[0].days.clear(); }, true},
        PreferencesCase{"rosterAllDays", [](auto& p) { p.rosters[0].days = {7, 6, 5, 4, 3, 2, 1}; }, true},
        PreferencesCase{"rosterRepeatedDay", [](auto& p) { p.rosters[0].days = {1, 1}; }, false},
        PreferencesCase{"rosterDay0", [](auto& p) { p.rosters[0].days = {0}; }, false},
        PreferencesCase{"rosterDay8", [](auto& p) { p.rosters[0].days = {8}; }, false},
        PreferencesCase{"rosterStart1440", [](auto& p) { p.rosters[0].start = 1440; }, false},
        PreferencesCase{"rosterLunchEndMinus1", [](auto& p) { p.rosters[1].lunchEnd = -1; }, false},
        PreferencesCase{"rosterEndBeforeStart",
                        [](auto& p) {
                            // An end before the start is valid, as it describes a run past
                            // midnight: 16:40 to 00:10 here.
                            p.rosters[1].start = 1000;
                            p.rosters[1].end = 10;
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- profiles ---------------------------------------------------------------------------------

std::vector<Profile> profileList(std::size_t count) {
    std::vector<Profile> list;
    for (std::size_t i = 0; i < count; ++i) {
        // Numbered names keep the profiles apart, because repeated names are refused, and the
        // three numbers lie within their ranges.
        list.emplace_back("Profile " + std::to_string(i), Preferences(), 30, 1, 0);
    }
    return list;
}

struct ProfilesCase {
    const char* name;
    // A factory, so the list is built when the test runs and not when the table is set up.
    std::function<std::vector<Profile>()> make;
    bool valid;
};

class ProfilesCheckTest : public ::testing::TestWithParam<ProfilesCase> {};

TEST_P(ProfilesCheckTest, Answers) {
    EXPECT_EQ(SettingsSafety::profiles(GetParam().make()), GetParam().valid);
}

// `count` profiles that each hold `perProfile` rosters and nothing else.
std::vector<Profile> withRosters(std::size_t count, std::size_t perProfile) {
    auto list = profileList(count);
    for (auto& profile : list) {
        // Each element is constructed separately and gets its own id, which matters because
        // repeated roster ids within a record are refused.
        profile.preferences.rosters = std::vector<Roster>(perProfile);
    }
    return list;
}

// Builds a factory that makes `count` valid profiles and then applies `change`. Both are captured
// by value, since the returned function outlives this call. The outer lambda is not mutable, so
// `change` is called as a const object, which suits the plain lambdas in the table.
template <class Change> std::function<std::vector<Profile>()> changed(std::size_t count, Change change) {
    return [=] {
        auto list = profileList(count);
        change(list);
        return list;
    };
}

// A list may hold 32 profiles. On top of that, rules and rosters are counted together over the
// whole list, up to 256. Names must be unique after canonical equivalence, but case still
// separates them. The numeric cases mark the edges: an interval of 3600 passes and 3601 fails, a
// distance of 20 passes while 0 and 21 fail, and a shift of 1440 passes while -1 and 1441 fail.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfilesCheckTest,
    ::testing::Values(ProfilesCase{"none", [] { return profileList(0); }, true},
                      ProfilesCase{"thirtyTwo", [] { return profileList(32); }, true},
                      ProfilesCase{"thirtyThree", [] { return profileList(33); }, false},
                      ProfilesCase{"sameName", changed(2, [](auto& l) { l[0].name = l[1].name = "Work"; }), false},
                      ProfilesCase{"caseDiffers",
                                   changed(2,
                                           [](auto& l) {
                                               l[0].name = "Work";
                                               // Differs from the first name in case alone, which
                                               // is enough to count as another name.
                                               l[1].name = "work";
                                           }),
                                   true},
                      ProfilesCase{"canonicalTwins",
                                   changed(2,
                                           [](auto& l) {
                                               l[0].name = "Caf\u00E9";
                                               // The same visible name in a decomposed spelling, so
                                               // comparing bytes would miss the duplicate.
                                               l[1].name = "Cafe\u0301";
                                           }),
                                   false},
                      ProfilesCase{"sameID", changed(2, [](auto& l) { l[1].id = l[0].id; }), false},
                      ProfilesCase{"entries256", [] { return withRosters(8, 32); }, true},
                      ProfilesCase{"entries257",
                                   [] {
                                       // 8 * 32 rosters already reach the limit of 256, as the
                                       // case before this one shows.
                                       auto list = withRosters(8, 32);
                                       // Takes the ninth profile of a new list, named "Profile 8",
                                       // so it does not clash with "Profile 0" to "Profile 7" and
                                       // the total remains the only reason to refuse.
                                       list.push_back(profileList(9)[8]);
                                       // One rule, not a roster, brings the total to 257, which
                                       // shows that both kinds go into the same count.
                                       list.back().preferences.rules = manyRules(1);
                                       return list;
                                   },
                                   false},
                      ProfilesCase{"blankName", changed(1, [](auto& l) { l[0].name = "  "; }), false},
                      ProfilesCase{"longName", changed(1, [](auto& l) { l[0].name = std::string(257, 'p'); }), false},
                      ProfilesCase{"controlName", changed(1, [](auto& l) { l[0].name = "a\x7F"; }), false},
                      ProfilesCase{"badPreferences", changed(1, [](auto& l) { l[0].preferences.idleSeconds = 1; }),
                                   false},
                      ProfilesCase{"interval4", changed(1, [](auto& l) { l[0].interval = 4; }), false},
                      ProfilesCase{"interval3600", changed(1, [](auto& l) { l[0].interval = 3600; }), true},
                      ProfilesCase{"interval3601", changed(1, [](auto& l) { l[0].interval = 3601; }), false},
                      ProfilesCase{"distance0", changed(1, [](auto& l) { l[0].distance = 0; }), false},
                      ProfilesCase{"distance20", changed(1, [](auto& l) { l[0].distance = 20; }), true},
                      ProfilesCase{"distance21", changed(1, [](auto& l) { l[0].distance = 21; }), false},
                      ProfilesCase{"shiftMinus1", changed(1, [](auto& l) { l[0].shift = -1; }), false},
                      ProfilesCase{"shift1440", changed(1, [](auto& l) { l[0].shift = 1440; }), true},
                      ProfilesCase{"shift1441", changed(1, [](auto& l) { l[0].shift = 1441; }), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dorvo
