// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsJson.h"

#include "SettingsJsonTestSupport.h"
#include "settings/SettingsSafety.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

namespace dorvo {
namespace {

using namespace settingstest;
using SettingsSafety::JsonError;

// Tests the JSON form of the settings records in both directions. SettingsJson writes records as
// compact bytes or as a readable export, SettingsSafety::decode reads them back, and the tests
// compare exact text, equality after a round trip, or the kind of JsonError thrown. The document
// below serves both sides: it is the expected output for default Preferences, and the reading
// tests remove, reorder or replace pieces of it. A change to a field, a default or the member
// order therefore has to be made here too. Decoding judges the form of values, while ranges are
// left to the validators.
constexpr std::string_view kDefaultPreferences =
    R"({"mode":"Wiggle","displayAwake":false,"idleSeconds":10,"pattern":"Horizontal","screen":"Cursor's screen",)"
    R"("customRegion":false,"regionX":0,"regionY":0,"regionWidth":600,"regionHeight":400,"acOnly":false,)"
    R"("batteryCutoff":15,"respectLowPower":true,"hotkey":"None","notify":false,"displayTrigger":false,)"
    R"("volumeTrigger":"","endWithApp":"","rules":[],"rosters":[]})";

// Hands the text over as raw bytes, so empty input and broken UTF-8 reach the decoder unaltered.
template <class T> T decodeText(std::string_view text) {
    auto bytes = bytesOf(text);
    return SettingsSafety::decode<T>(bytes);
}

// Catches JsonError alone; another exception type escapes and fails the calling test.
JsonError::Kind decodeErrorKind(std::string_view text) {
    try {
        decodeText<Preferences>(text);
    } catch (const JsonError& error) {
        return error.kind;
    }
    // Decoder is what many callers expect, so the value returned below could pass unnoticed. The
    // failure recorded here is what makes an unexpected success count.
    ADD_FAILURE() << "decoded: " << text;
    return JsonError::Kind::Decoder;
}

// Compares member by member, so a failure names the member that differs.
void expectSameProfile(const Profile& a, const Profile& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.preferences, b.preferences);
    EXPECT_EQ(a.interval, b.interval);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.shift, b.shift);
}

// ---- Writing ----------------------------------------------------------------------------------

TEST(SettingsJsonWriteTest, DefaultPreferencesAreCompactInDeclarationOrder) {
    // An exact text match: no spaces, and doubles with whole values are written without a
    // fraction, as in 600.
    EXPECT_EQ(textOf(SettingsJson::encode(Preferences())), kDefaultPreferences);
}

TEST(SettingsJsonWriteTest, RuleAndRosterMembersInDeclarationOrder) {
    // The id is given in lower case and expected in upper case, so the writer settles on one
    // spelling whatever the source used.
    AppRule rule("Mail", "com.apple.mail", RuleAction::ActivateWhileOpen, true,
                 uuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(textOf(SettingsJson::encode(rule)),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Mail","bundleID":"com.apple.mail",)"
              R"("action":"Activate while open","enabled":true})");
    Roster roster;
    // A fixed id is needed because the expected text is compared in full.
    roster.id = uuid("00000000-0000-4000-8000-00000000abcd");
    EXPECT_EQ(textOf(SettingsJson::encode(roster)),
              R"({"id":"00000000-0000-4000-8000-00000000ABCD","enabled":true,"days":[2,3,4,5,6],"start":540,)"
              R"("end":1020,"lunch":true,"lunchStart":720,"lunchEnd":780})");
}

TEST(SettingsJsonWriteTest, StringsEscapeSlashesQuotesAndControlCharacters) {
    // Covers the distinct treatments: a slash gets a backslash, newline and tab use their short
    // escapes, byte 0x01 becomes a four-digit escape, and Ω stays as plain UTF-8. The expected
    // text is a raw string, so its backslashes are literal.
    AppRule rule("AC/DC \"live\"\\\n\t\x01 Ω", "a.b");
    auto text = textOf(SettingsJson::encode(rule));
    EXPECT_NE(text.find(R"("name":"AC\/DC \"live\"\\\n\t\u0001 Ω")"), std::string::npos) << text;
}

TEST(SettingsJsonWriteTest, NonFiniteOrNonUtf8ValuesFailTheWholeWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One fault at a time, with the region doubles covered one by one. Byte 0xC3 opens a two-byte
    // UTF-8 sequence that is never completed.
    const std::vector<std::function<void(Preferences&)>> faults = {
        [&](Preferences& p) { p.regionX = nan; },
        [&](Preferences& p) { p.regionY = inf; },
        [&](Preferences& p) { p.regionWidth = -inf; },
        [&](Preferences& p) { p.regionHeight = nan; },
        [](Preferences& p) { p.volumeTrigger = "bad \xC3"; },
        [](Preferences& p) { p.rules.push_back(AppRule("\xED\xA0\x80", "a.b")); }, // an encoded surrogate
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        Preferences p;
        faults[i](p);
        EXPECT_THROW(SettingsJson::encode(p), EncodingError);
        // The same fault must also surface from inside a list of profiles and, below, from the
        // export. The other profile values are ordinary, so the preferences are the cause.
        EXPECT_THROW(SettingsJson::encode(std::vector<Profile>{Profile("Home", p, 30, 1, 0)}), EncodingError);
        SettingsArchive archive;
        archive.preferences = p;
        EXPECT_THROW(SettingsJson::encodeExport(archive), EncodingError);
    }
}

// Walks an export document in its written order and checks every object's members are sorted.
void expectSortedEverywhere(const nlohmann::ordered_json& value, const std::string& path) {
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            // The comparison is strict, so a repeated name fails too. `first` exempts the opening
            // member, which has nothing before it.
            EXPECT_TRUE(first || previous < key) << path << ": " << previous << " before " << key;
            previous = key;
            first = false;
            expectSortedEverywhere(member, path + "/" + key);
        }
    } else if (value.is_array()) {
        // Array order carries meaning and is not checked; only the objects inside the elements
        // are.
        for (const auto& element : value) {
            expectSortedEverywhere(element, path + "[]");
        }
    }
}

TEST(SettingsJsonWriteTest, ExportIsPrettyAndSortedAtEveryLevel) {
    SettingsArchive archive;
    archive.preferences = busyPreferences();
    archive.profiles = {Profile("Night/Shift", busyPreferences(), 60, 3, 480)};
    archive.appearance = AppAppearance::Dark;
    auto text = SettingsJson::encodeExport(archive);

    // ordered_json keeps members as written. Plain nlohmann::json would sort them while parsing
    // and hide a wrong order.
    auto document = nlohmann::ordered_json::parse(text);
    expectSortedEverywhere(document, "");
    std::vector<std::string> top;
    for (const auto& [key, member] : document.items()) {
        top.push_back(key);
    }
    // The archive above sets only three of these seven, so the others are written with their
    // defaults instead of being left out.
    EXPECT_EQ(top, (std::vector<std::string>{"appearance", "distance", "format", "interval", "preferences", "profiles",
                                             "shift"}));
    // Nested objects are sorted too: in the compact form the same record starts with mode, not
    // acOnly.
    EXPECT_EQ(document["preferences"].begin().key(), "acOnly");
    EXPECT_EQ((--document["preferences"].end()).key(), "volumeTrigger");

    // Fixes the layout: two spaces for each level and a space on both sides of the colon.
    EXPECT_NE(text.find("\n  \"appearance\" : \"Dark\",\n"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Night\/Shift")"), std::string::npos);
    // The id of the fixture's first rule, again in upper case.
    EXPECT_NE(text.find("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""), std::string::npos);
    EXPECT_NE(text.find("\"profiles\" : [\n    {\n"), std::string::npos) << text;
}

TEST(SettingsJsonWriteTest, ExportWritesInvalidValuesUnchangedAndEmptyProfiles) {
    SettingsArchive archive;
    // 33 rules is one more than validation accepts, and the empty names and malformed bundle ids
    // would fail it as well. The export still writes them, and decoding gives them back, because
    // neither step validates.
    for (int i = 0; i < 33; ++i) {
        archive.preferences.rules.push_back(AppRule("", "not a bundle id"));
    }
    archive.interval = -7;
    auto text = SettingsJson::encodeExport(archive);
    EXPECT_NE(text.find("\"profiles\" : [],"), std::string::npos) << text;
    auto bytes = bytesOf(text);
    auto back = SettingsSafety::decode<SettingsArchive>(bytes);
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(back.interval, -7);
    EXPECT_EQ(back.preferences, archive.preferences);
    EXPECT_TRUE(back.profiles.empty());
}

// ---- Round trips ------------------------------------------------------------------------------

TEST(SettingsJsonRoundTripTest, RecordsReadBackEqual) {
    // Kept in a variable so that both sides of each comparison hold the same ids.
    auto preferences = busyPreferences();
    EXPECT_EQ(SettingsSafety::decode<Preferences>(SettingsJson::encode(preferences)), preferences);
    EXPECT_EQ(SettingsSafety::decode<Preferences>(SettingsJson::encode(Preferences())), Preferences());
    EXPECT_EQ(SettingsSafety::decode<AppRule>(SettingsJson::encode(preferences.rules[0])), preferences.rules[0]);
    EXPECT_EQ(SettingsSafety::decode<Roster>(SettingsJson::encode(preferences.rosters[0])), preferences.rosters[0]);

    Profile home("Home", preferences, 3600, 20, 1440);
    expectSameProfile(SettingsSafety::decode<Profile>(SettingsJson::encode(home)), home);

    std::vector<Profile> list = {home, Profile("Work", Preferences(), 5, 1, 0)};
    auto back = SettingsSafety::decode<std::vector<Profile>>(SettingsJson::encode(list));
    // Stops before the indexing below if an element was lost.
    ASSERT_EQ(back.size(), 2u);
    expectSameProfile(back[0], list[0]);
    expectSameProfile(back[1], list[1]);
    EXPECT_TRUE(SettingsSafety::decode<std::vector<Profile>>(SettingsJson::encode(std::vector<Profile>{})).empty());
}

TEST(SettingsJsonRoundTripTest, DoublesReadBackExactly) {
    // The result is compared with ==, not a tolerance, so the writer has to emit enough digits to
    // identify each double. The last value is the smallest positive double, where losing precision
    // could turn it into zero.
    for (double value : {0.1, -0.0, 1e-7, 123456.789, 1e300, -2.5e-300, 600.0, 4.9406564584124654e-324}) {
        SCOPED_TRACE(value);
        Preferences p;
        p.regionX = value;
        auto back = SettingsSafety::decode<Preferences>(SettingsJson::encode(p));
        EXPECT_EQ(back.regionX, value);
    }
}

// ---- Reading ----------------------------------------------------------------------------------

TEST(SettingsJsonReadTest, EveryMemberIsRequired) {
    auto members = nlohmann::ordered_json::parse(kDefaultPreferences);
    // Guards the loop below, which would pass without checking anything if the document had no
    // members.
    ASSERT_EQ(members.size(), 20u);
    for (const auto& [name, value] : members.items()) {
        SCOPED_TRACE(name);
        // A new copy for each name, so exactly one member is missing at a time.
        auto lacking = members;
        lacking.erase(name);
        EXPECT_EQ(decodeErrorKind(lacking.dump()), JsonError::Kind::Decoder);
    }
}

TEST(SettingsJsonReadTest, UnknownMembersAreIgnoredAndOrderIsFree) {
    auto reordered = nlohmann::json::parse(kDefaultPreferences); // sorted members
    reordered["comment"] = "hello";
    // The inner braces make an object holding an array, so the reader has to skip nested values as
    // well as plain ones.
    reordered["extra"] = {{"nested", {1, 2, 3}}};
    EXPECT_EQ(decodeText<Preferences>(reordered.dump()), Preferences());
}

// `reads` tells whether decoding should succeed once `written` has been swapped for `replacement`.
struct MemberCase {
    const char* written; // a piece of the default document
    const char* replacement;
    bool reads;
};

// GoogleTest finds this by argument type and uses it to describe the case in its output.
void PrintTo(const MemberCase& c, std::ostream* os) {
    *os << c.replacement;
}

class SettingsJsonMemberTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(SettingsJsonMemberTest, ValueFormDecidesWhetherTheRecordReads) {
    std::string text(kDefaultPreferences);
    auto at = text.find(GetParam().written);
    // If the default document changes and the piece is no longer in it, the test stops here
    // instead of going on with unpatched text.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string_view(GetParam().written).size(), GetParam().replacement);
    if (GetParam().reads) {
        EXPECT_NO_THROW(decodeText<Preferences>(text));
    } else {
        EXPECT_EQ(decodeErrorKind(text), JsonError::Kind::Decoder);
    }
}

// Form matters more than value for integers: 1e1 and 10.0 both equal 10 but are refused.
// 9223372036854775807 is 2^63 - 1, the largest that fits, and one more fails. Doubles accept a
// whole number beyond 64 bits, but 1e400 exceeds their range. Of the two malformed ids, one lacks
// its last digit and the other has an X in place of a hyphen. An action of "x" still reads,
// because unknown choices are left for validation to refuse.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsJsonMemberTest,
    ::testing::Values(
        // integers: no fraction, no exponent, within the 64-bit signed range
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":10.5", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":10.0", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":1e1", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":9223372036854775808", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":-9223372036854775809", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":\"10\"", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":null", false},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":9223372036854775807", true},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":-9223372036854775808", true},
        MemberCase{"\"idleSeconds\":10", "\"idleSeconds\":-0", true},
        // bools: only true and false
        MemberCase{"\"displayAwake\":false", "\"displayAwake\":0", false},
        MemberCase{"\"displayAwake\":false", "\"displayAwake\":\"false\"", false},
        MemberCase{"\"displayAwake\":false", "\"displayAwake\":null", false},
        // strings
        MemberCase{"\"mode\":\"Wiggle\"", "\"mode\":1", false},
        MemberCase{"\"mode\":\"Wiggle\"", "\"mode\":[\"Wiggle\"]", false},
        MemberCase{"\"mode\":\"Wiggle\"", "\"mode\":\"Wig\\u0067le\"", true},
        // doubles: any JSON number, nothing else
        MemberCase{"\"regionX\":0", "\"regionX\":-1.5e3", true},
        MemberCase{"\"regionX\":0", "\"regionX\":18446744073709551616", true},
        MemberCase{"\"regionX\":0", "\"regionX\":\"0\"", false},
        MemberCase{"\"regionX\":0", "\"regionX\":1e400", false},
        // arrays and their elements
        MemberCase{"\"rules\":[]", "\"rules\":{}", false}, MemberCase{"\"rules\":[]", "\"rules\":[{}]", false},
        MemberCase{"\"rules\":[]", "\"rules\":[null]", false},
        MemberCase{"\"rules\":[]",
                   R"("rules":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","name":"a","bundleID":"a.b",)"
                   R"("action":"x","enabled":true}])",
                   true},
        MemberCase{"\"rules\":[]",
                   R"("rules":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5","name":"a","bundleID":"a.b",)"
                   R"("action":"x","enabled":true}])",
                   false},
        MemberCase{"\"rules\":[]",
                   R"("rules":[{"id":"E621E1F8XC36C-495A-93FC-0C247A3E6E5F","name":"a","bundleID":"a.b",)"
                   R"("action":"x","enabled":true}])",
                   false},
        MemberCase{"\"rules\":[]", R"("rules":[{"id":42,"name":"a","bundleID":"a.b","action":"x","enabled":true}])",
                   false},
        MemberCase{"\"rosters\":[]",
                   R"("rosters":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enabled":true,"days":[1.5],)"
                   R"("start":0,"end":0,"lunch":false,"lunchStart":0,"lunchEnd":0}])",
                   false},
        MemberCase{"\"rosters\":[]",
                   R"("rosters":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enabled":true,"days":[],)"
                   R"("start":0,"end":0,"lunch":false,"lunchStart":0}])",
                   false}));

TEST(SettingsJsonReadTest, TopLevelMustBeTheRecordsShape) {
    EXPECT_THROW(decodeText<std::vector<Profile>>("{}"), JsonError);
    EXPECT_THROW(decodeText<Preferences>("[]"), JsonError);
    EXPECT_THROW(decodeText<Preferences>("\"text\""), JsonError);
    // A second value after the record is an error, while white space around the record, as in the
    // next line, is accepted.
    EXPECT_THROW(decodeText<Preferences>(std::string(kDefaultPreferences) + " {}"), JsonError);
    EXPECT_NO_THROW(decodeText<Preferences>("\n " + std::string(kDefaultPreferences) + " \n"));
}

TEST(SettingsJsonReadTest, OutOfRangeProfileReadsAndIsRejectedOnlyByValidation) {
    // An interval of 4 is refused by validation, yet it has to survive decoding unchanged for the
    // validator to see it.
    Profile profile("Home", Preferences(), 4, 1, 0);
    auto back = SettingsSafety::decode<Profile>(SettingsJson::encode(profile));
    EXPECT_EQ(back.interval, 4);
    EXPECT_FALSE(SettingsSafety::profiles({back}));
}

TEST(SettingsJsonReadTest, ErrorKindsAreDistinguishable) {
    // Empty input is reported under the size kind, not as malformed JSON.
    EXPECT_EQ(decodeErrorKind(""), JsonError::Kind::TooLarge);
    // The number would be a Decoder error by itself, so this also shows that repeated names are
    // detected before member types are looked at.
    EXPECT_EQ(decodeErrorKind(R"({"mode":1,"mode":2})"), JsonError::Kind::Corrupt);
    EXPECT_EQ(decodeErrorKind("{}"), JsonError::Kind::Decoder);
    EXPECT_EQ(decodeErrorKind(R"({"mode": })"), JsonError::Kind::Decoder);       // passes the pre-check
    EXPECT_EQ(decodeErrorKind("{\"mode\":\"\xC3\"}"), JsonError::Kind::Decoder); // not UTF-8
}

} // namespace
} // namespace dorvo
