// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Choices.h"

#include "settings/SettingsJson.h"
#include "settings/SettingsSafety.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

// The settings' choices as typed values: each spelling table reads back, and a stored text outside the tables is
// kept as it was read, so that a file written by another Dorvo (or edited by hand) is refused by the checks but
// never rewritten behind the user's back.
namespace dorvo {
namespace {

// Every value's spelling reads back as that value, and no two values share a spelling.
template <class E> void expectTableReadsBack() {
    std::set<std::string_view> seen;
    for (E value : allChoices<E>()) {
        const std::string_view text = spelling(value);
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(seen.insert(text).second) << "spelled twice";
        const auto read = Choice<E>::fromStored(text);
        EXPECT_TRUE(read.known());
        EXPECT_EQ(read, value);
        EXPECT_EQ(read.stored(), text);
    }
}

TEST(ChoicesTest, EverySpellingReadsBackAsItsValue) {
    expectTableReadsBack<Mode>();
    expectTableReadsBack<Pattern>();
    expectTableReadsBack<Shortcut>();
    expectTableReadsBack<RuleAction>();
    expectTableReadsBack<AppAppearance>();
    // The texts the settings file has always held.
    EXPECT_EQ(spelling(Mode::QuietKeepAwake), "Quiet keep awake");
    EXPECT_EQ(spelling(RuleAction::PauseWhenFrontmost), "Pause when frontmost");
    EXPECT_EQ(spelling(Shortcut::ControlOptionShiftW), "⌃⌥⇧W");
    EXPECT_EQ(ScreenChoice::cursorScreen().stored(), "Cursor's screen");
}

TEST(ChoicesTest, AnOtherTextIsKeptAsItIsAndComparesAsUnicodeText) {
    // Letter case, spacing and look-alikes spell no value.
    for (const char* text : {"quiet keep awake", "Quiet  keep awake", "Quiet keep awake ", "", "Sideways"}) {
        SCOPED_TRACE(text);
        const auto mode = Choice<Mode>::fromStored(text);
        EXPECT_FALSE(mode.known());
        EXPECT_EQ(mode.value(), std::nullopt);
        EXPECT_EQ(mode.stored(), text);
        EXPECT_NE(mode, Mode::QuietKeepAwake);
        EXPECT_NE(mode, Mode::Wiggle);
    }
    // Two spellings of "Café" (precomposed, and e with a combining accent) are one text, as for any string field.
    const auto precomposed = Choice<AppAppearance>::fromStored("Caf\u00e9");
    const auto combining = Choice<AppAppearance>::fromStored("Cafe\u0301");
    EXPECT_EQ(precomposed, combining);
    EXPECT_EQ(combining.stored(), "Cafe\u0301");
    EXPECT_NE(precomposed, Choice<AppAppearance>(AppAppearance::System));
}

TEST(ChoicesTest, ScreenTextsReadAsTheDisplayTheyNameOrAreKept) {
    struct Case {
        std::string text;
        bool cursorScreen;
        std::optional<std::int64_t> display;
        bool valid;
    };
    const Case cases[] = {
        {"Cursor's screen", true, std::nullopt, true},
        {"Display 1", false, 1, true},
        {"Display 32", false, 32, true},
        {"Display 33", false, 33, false},
        {"Display 999999999", false, 999999999, false},
        {"Display 1000000000", false, std::nullopt, false}, // longer than nine digits: kept as text
        {"Display 0", false, std::nullopt, false},
        {"Display 01", false, std::nullopt, false},
        {"Display +1", false, std::nullopt, false},
        {"Display ", false, std::nullopt, false},
        {"display 1", false, std::nullopt, false},
        {"Cursor’s screen", false, std::nullopt, false}, // a typographic apostrophe
        {"", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto screen = ScreenChoice::fromStored(c.text);
        EXPECT_EQ(screen.isCursorScreen(), c.cursorScreen);
        EXPECT_EQ(screen.displayNumber(), c.display);
        EXPECT_EQ(screen.stored(), c.text);
        Preferences preferences;
        preferences.screen = screen;
        EXPECT_EQ(SettingsSafety::preferences(preferences), c.valid);
    }
    EXPECT_EQ(ScreenChoice::display(7), ScreenChoice::fromStored("Display 7"));
    EXPECT_NE(ScreenChoice::display(7), ScreenChoice::display(8));
    EXPECT_NE(ScreenChoice::display(1), ScreenChoice::cursorScreen());
}

// A stored record whose choices spell no value reads, is refused by the checks, and writes back unchanged.
TEST(ChoicesTest, ARecordWithTextsOutsideTheTablesWritesBackUnchanged) {
    const std::string stored =
        R"({"mode":"quiet keep awake","displayAwake":false,"idleSeconds":10,"pattern":"Zigzag",)"
        R"("screen":"Display 07","customRegion":false,"regionX":0,"regionY":0,"regionWidth":600,"regionHeight":400,)"
        R"("acOnly":false,"batteryCutoff":15,"respectLowPower":true,"hotkey":"⌃⌥X","notify":false,)"
        R"("displayTrigger":false,"volumeTrigger":"","endWithApp":"","rules":[{"id":"E621E1F8-C36C-495A-93FC-)"
        R"(0C247A3E6E5F","name":"Mail","bundleID":"com.apple.mail","action":"Pause When Frontmost",)"
        R"("enabled":true}],"rosters":[]})";
    const Bytes bytes(stored.begin(), stored.end());
    const auto preferences = SettingsSafety::decode<Preferences>(bytes);
    EXPECT_FALSE(preferences.mode.known());
    EXPECT_FALSE(preferences.pattern.known());
    EXPECT_FALSE(preferences.hotkey.known());
    EXPECT_FALSE(preferences.screen.displayNumber());
    EXPECT_FALSE(preferences.rules[0].action.known());
    EXPECT_FALSE(SettingsSafety::preferences(preferences));
    EXPECT_EQ(SettingsJson::encode(preferences), bytes);

    SettingsArchive archive;
    archive.appearance = Choice<AppAppearance>::fromStored("Sepia");
    const std::string exported = SettingsJson::encodeExport(archive);
    EXPECT_NE(exported.find("\"appearance\" : \"Sepia\""), std::string::npos) << exported;
    const auto again = SettingsSafety::decode<SettingsArchive>(Bytes(exported.begin(), exported.end()));
    EXPECT_EQ(again.appearance.stored(), "Sepia");
}

} // namespace
} // namespace dorvo
