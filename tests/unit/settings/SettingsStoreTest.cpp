// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "platform/DefaultsMap.h"
#include "settings/SettingsJson.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace dorvo {
namespace {

namespace Store = SettingsStore;

// 2025-12-17 10:00:00 UTC.
const Date kNow = dateFromSecondsSince1970(1765965600.0);

// A valid value that differs from Preferences() in several places, so a successful load is visible.
// Made once: its rule and roster carry random identifiers.
const Preferences& customPreferences() {
    // The function-local static runs the lambda on the first call and hands out the same object
    // afterwards. Built anew on each call, the identifiers would differ, and comparing a loaded
    // value with customPreferences() would fail.
    static const Preferences value = [] {
        Preferences value;
        value.mode = Mode::Both;
        // Later cases search the encoded text for "idleSeconds":42 and "mode":"Both", so changing
        // either value here means changing those search strings too.
        value.idleSeconds = 42;
        value.hotkey = Shortcut::ControlOptionW;
        value.volumeTrigger = "Backup/Disk";
        value.rules.push_back(AppRule("Editor", "com.example.Editor"));
        value.rosters.push_back(Roster());
        return value;
    }();
    return value;
}

std::string jsonText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes jsonBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The stored form of customPreferences() with one piece of its text replaced.
Bytes editedPreferences(const std::string& from, const std::string& to) {
    // Editing the encoded text rather than the object allows damage that a Preferences value
    // cannot hold, such as a missing or repeated member. Only the first match is replaced.
    auto text = jsonText(SettingsJson::encode(customPreferences()));
    auto at = text.find(from);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. If the piece
    // is absent, the replace below throws std::out_of_range, so the test cannot go on with
    // unedited text.
    EXPECT_NE(at, std::string::npos) << from;
    return jsonBytes(text.replace(at, from.size(), to));
}

// Shared for the same reason as customPreferences(): repeated calls must compare equal. The
// numbers 30 to 34 and the names differ per profile, so a list loaded in the wrong order is
// noticed. Tests that need a damaged list change a copy.
const std::vector<Profile>& fiveProfiles() {
    static const std::vector<Profile> profiles = [] {
        std::vector<Profile> list;
        for (int index = 0; index < 5; ++index) {
            list.emplace_back("Profile " + std::to_string(index), customPreferences(), 30 + index, 2, 60);
        }
        return list;
    }();
    return profiles;
}

void expectSameProfiles(const std::vector<Profile>& actual, const std::vector<Profile>& expected) {
    // The sizes must match before the loop indexes both lists. ASSERT leaves only this helper, so
    // the calling test carries on after a mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index) {
        EXPECT_EQ(actual[index].id, expected[index].id);
        EXPECT_EQ(actual[index].name, expected[index].name);
        EXPECT_EQ(actual[index].preferences, expected[index].preferences);
        EXPECT_EQ(actual[index].interval, expected[index].interval);
        EXPECT_EQ(actual[index].distance, expected[index].distance);
        EXPECT_EQ(actual[index].shift, expected[index].shift);
    }
}

TEST(SettingsStoreTest, EmptyStoreGivesTheDefaultsAndLoadingWritesNothing) {
    DefaultsMap defaults;
    EXPECT_EQ(Store::loadInterval(defaults), 30);
    EXPECT_EQ(Store::loadDistance(defaults), 1);
    EXPECT_EQ(Store::loadAppearance(defaults), AppAppearance::System);
    EXPECT_EQ(Store::loadPreferences(defaults), Preferences());
    EXPECT_TRUE(Store::loadProfiles(defaults).empty());
    EXPECT_FALSE(Store::loadStartupTipDismissed(defaults));
    EXPECT_EQ(Store::loadShift(defaults), 0);
    // The count catches a write even if it leaves the map unchanged; the check below catches
    // defaults being seeded into the store.
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_TRUE(defaults.values().empty());
}

TEST(SettingsStoreTest, StoredValuesRoundTrip) {
    DefaultsMap defaults;
    Store::storePreferences(defaults, customPreferences(), kNow);
    Store::persistProfiles(defaults, fiveProfiles(), kNow);
    // One write per call: both keys were missing before, so there was nothing to set aside.
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_EQ(Store::loadPreferences(defaults), customPreferences());
    expectSameProfiles(Store::loadProfiles(defaults), fiveProfiles());
    // The blobs are the compact stored form.
    EXPECT_EQ(*defaults.data(Store::kPreferencesKey), SettingsJson::encode(customPreferences()));
    EXPECT_EQ(*defaults.data(Store::kProfilesKey), SettingsJson::encode(fiveProfiles()));
}

// One way of filling the preferences key with something that loading refuses. The name becomes
// part of the generated test name, so it must be unique and made of letters, digits or
// underscores.
struct BadPreferencesBlob {
    const char* name;
    std::function<void(DefaultsMap&)> store;
};

class BadPreferencesTest : public ::testing::TestWithParam<BadPreferencesBlob> {};

TEST_P(BadPreferencesTest, FallsBackToDefaultsAndLeavesTheBlobInPlace) {
    DefaultsMap defaults;
    GetParam().store(defaults);
    // Taken after the setup, which itself writes, so the checks below measure only what loading
    // does.
    auto before = defaults.values();
    int writes = defaults.writeCount();

    EXPECT_EQ(Store::loadPreferences(defaults), Preferences());
    EXPECT_EQ(defaults.writeCount(), writes);
    EXPECT_EQ(defaults.values(), before);
}

// Writes straight to the map, past the validation in storePreferences, which would not let such
// bytes through.
void putBlob(DefaultsMap& defaults, Bytes bytes) {
    defaults.setData(Store::kPreferencesKey, bytes);
}

// Each lambda runs inside the test body, not at registration, so a failed search in
// editedPreferences is reported against its own case. Most cases start from a valid encoding and
// change one thing, so the fallback can be traced to that change.
INSTANTIATE_TEST_SUITE_P(
    Blobs, BadPreferencesTest,
    ::testing::Values(
        BadPreferencesBlob{"missingMember", [](auto& d) { putBlob(d, editedPreferences("\"notify\":false,", "")); }},
        BadPreferencesBlob{
            "duplicateMember",
            [](auto& d) { putBlob(d, editedPreferences("\"notify\":false,", "\"notify\":false,\"notify\":true,")); }},
        BadPreferencesBlob{"invalidIdleSeconds",
                           [](auto& d) { putBlob(d, editedPreferences("\"idleSeconds\":42", "\"idleSeconds\":1")); }},
        BadPreferencesBlob{
            "wrongType",
            [](auto& d) { putBlob(d, editedPreferences("\"idleSeconds\":42", "\"idleSeconds\":\"42\"")); }},
        BadPreferencesBlob{"unknownMode",
                           [](auto& d) { putBlob(d, editedPreferences("\"mode\":\"Both\"", "\"mode\":\"Turbo\"")); }},
        BadPreferencesBlob{"truncated",
                           [](auto& d) {
                               auto bytes = SettingsJson::encode(customPreferences());
                               // Half of the encoding opens an object and never closes it.
                               bytes.resize(bytes.size() / 2);
                               putBlob(d, bytes);
                           }},
        BadPreferencesBlob{"empty", [](auto& d) { putBlob(d, Bytes{}); }},
        BadPreferencesBlob{"notJson", [](auto& d) { putBlob(d, jsonBytes("mode=Both")); }},
        BadPreferencesBlob{"array", [](auto& d) { putBlob(d, jsonBytes("[]")); }},
        BadPreferencesBlob{"oversized",
                           [](auto& d) {
                               // Spaces after a JSON value are legal, so length is the only thing
                               // wrong here. Padding by 2,000,001 minus the text size gives
                               // exactly 2,000,001 bytes; the subtraction is unsigned and relies
                               // on the text being shorter than that.
                               auto text = jsonText(SettingsJson::encode(customPreferences()));
                               putBlob(d, jsonBytes(text + std::string(2'000'001 - text.size(), ' ')));
                           }},
        // A string under the key is another kind: no blob at all.
        BadPreferencesBlob{"stringKind",
                           [](auto& d) {
                               d.setString(std::string(Store::kPreferencesKey),
                                           jsonText(SettingsJson::encode(customPreferences())));
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStoreTest, OneBadProfileDiscardsTheWholeList) {
    DefaultsMap defaults;
    auto profiles = fiveProfiles();
    // A single stored distance of 0 is raised to 1 by loadDistance, but inside a profile it is not
    // clamped: the four good profiles are dropped with it. The encoder does not validate, which is
    // what lets this blob be built.
    profiles[3].distance = 0;
    defaults.setData(Store::kProfilesKey, SettingsJson::encode(profiles));
    EXPECT_TRUE(Store::loadProfiles(defaults).empty());

    defaults.setData(Store::kProfilesKey, jsonBytes("[{\"name\":\"Half\"}]"));
    EXPECT_TRUE(Store::loadProfiles(defaults).empty());
    // A valid empty list loads just like a refused one, so the result alone does not tell them
    // apart.
    defaults.setData(Store::kProfilesKey, jsonBytes("[]"));
    EXPECT_TRUE(Store::loadProfiles(defaults).empty());
    // All three writes are the test's own setData calls.
    EXPECT_EQ(defaults.writeCount(), 3);
}

TEST(SettingsStoreTest, InvalidValuesAreNotStoredAndThePreviousOneStays) {
    DefaultsMap defaults;
    Store::storePreferences(defaults, customPreferences(), kNow);
    Store::persistProfiles(defaults, fiveProfiles(), kNow);
    auto before = defaults.values();

    Preferences tooManyRules = customPreferences();
    // Replaces the one rule copied from customPreferences(), leaving exactly 33.
    tooManyRules.rules.assign(33, AppRule("Editor", "com.example.Editor"));
    Preferences badIdle = customPreferences();
    badIdle.idleSeconds = 1;
    Preferences notFinite = customPreferences();
    // JSON has no number for NaN, and NaN never equals itself, so such a value could not survive a
    // round trip.
    notFinite.regionX = std::numeric_limits<double>::quiet_NaN();
    for (const auto& invalid : {tooManyRules, badIdle, notFinite}) {
        Store::storePreferences(defaults, invalid, kNow);
    }

    auto badProfiles = fiveProfiles();
    // One below the lowest interval loading gives, and placed in the last profile, so a check that
    // stopped early would miss it.
    badProfiles[4].interval = 4;
    Store::persistProfiles(defaults, badProfiles, kNow);
    Store::persistProfiles(defaults, std::vector<Profile>(33, fiveProfiles()[0]), kNow);

    // Both writes come from the valid saves at the top. A refused save writes nothing, neither to
    // the live key nor to a rejected one.
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_EQ(defaults.values(), before);
    EXPECT_EQ(Store::loadPreferences(defaults), customPreferences());
}

TEST(SettingsStoreTest, AnEmptyProfileListIsStored) {
    DefaultsMap defaults;
    Store::persistProfiles(defaults, fiveProfiles(), kNow);
    // An empty list is a value in its own right: it replaces the five profiles as "[]" instead of
    // being skipped or removing the key.
    Store::persistProfiles(defaults, {}, kNow);
    EXPECT_EQ(jsonText(*defaults.data(Store::kProfilesKey)), "[]");
    EXPECT_TRUE(Store::loadProfiles(defaults).empty());
}

struct ScalarCase {
    std::string_view key;
    std::optional<std::int64_t> stored; // absent: the key is missing
    std::int64_t expected;
};

class ScalarClampTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarClampTest, ReadsWithFallBackAndClamping) {
    const auto& c = GetParam();
    DefaultsMap defaults;
    if (c.stored) {
        defaults.setInteger(c.key, *c.stored);
    }
    // Any key other than the interval and distance keys is read as the shift, so a new scalar
    // needs its own branch here.
    std::int64_t loaded = c.key == Store::kIntervalKey   ? Store::loadInterval(defaults)
                          : c.key == Store::kDistanceKey ? Store::loadDistance(defaults)
                                                         : Store::loadShift(defaults);
    EXPECT_EQ(loaded, c.expected) << c.key << " stored " << (c.stored ? std::to_string(*c.stored) : "absent");
    // Reading never writes the clamped value back.
    EXPECT_EQ(defaults.integer(c.key), c.stored.value_or(0));
}

// The extremes check that clamping happens at full width. Cut to 32 bits first, the minimum would
// become 0 and load as interval 30 instead of 5, and the maximum would become -1 and miss the
// expected distance of 20.
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// Intervals are held to 5 through 3600, distances to 1 through 20 and shifts to 0 through 1440.
// For the interval, 0 counts as missing and gives 30, while 2 and -1 are merely too small and give
// 5. Stored values on a limit, such as 3600 or 1440, come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Scalars, ScalarClampTest,
    ::testing::Values(ScalarCase{Store::kIntervalKey, std::nullopt, 30}, ScalarCase{Store::kIntervalKey, 0, 30},
                      ScalarCase{Store::kIntervalKey, 2, 5}, ScalarCase{Store::kIntervalKey, 5, 5},
                      ScalarCase{Store::kIntervalKey, 45, 45}, ScalarCase{Store::kIntervalKey, 3600, 3600},
                      ScalarCase{Store::kIntervalKey, 7200, 3600}, ScalarCase{Store::kIntervalKey, 99999, 3600},
                      ScalarCase{Store::kIntervalKey, -1, 5}, ScalarCase{Store::kIntervalKey, kMin, 5},
                      ScalarCase{Store::kDistanceKey, std::nullopt, 1}, ScalarCase{Store::kDistanceKey, 0, 1},
                      ScalarCase{Store::kDistanceKey, 7, 7}, ScalarCase{Store::kDistanceKey, 20, 20},
                      ScalarCase{Store::kDistanceKey, 50, 20}, ScalarCase{Store::kDistanceKey, kMax, 20},
                      ScalarCase{Store::kShiftKey, std::nullopt, 0}, ScalarCase{Store::kShiftKey, -5, 0},
                      ScalarCase{Store::kShiftKey, 90, 90}, ScalarCase{Store::kShiftKey, 1440, 1440},
                      ScalarCase{Store::kShiftKey, 2000, 1440}));

TEST(SettingsStoreTest, AppearanceAndStartupTipAreTakenAsStored) {
    DefaultsMap defaults;
    defaults.setString(std::string(Store::kAppearanceKey), "Dark");
    EXPECT_EQ(Store::loadAppearance(defaults), AppAppearance::Dark);
    defaults.setString(std::string(Store::kAppearanceKey), "Sepia");
    // An unknown name is carried through as text instead of turning into System, unlike an unknown
    // mode in the preferences, which refuses the whole blob.
    EXPECT_EQ(Store::loadAppearance(defaults).stored(), "Sepia");
    defaults.setString(std::string(Store::kAppearanceKey), "");
    EXPECT_EQ(Store::loadAppearance(defaults).stored(), "");

    defaults.setBool(Store::kStartupTipDismissedKey, true);
    EXPECT_TRUE(Store::loadStartupTipDismissed(defaults));
    defaults.setBool(Store::kStartupTipDismissedKey, false);
    EXPECT_FALSE(Store::loadStartupTipDismissed(defaults));
}

// The key travels with the bytes because it decides which kind of valid value must replace them.
struct RejectedBlob {
    const char* name;
    std::string_view key;
    Bytes bytes;
};

// Blobs the loading refuses; each is kept under its own key before a valid value replaces it.
std::vector<RejectedBlob> rejectedBlobs() {
    auto oneBadProfile = fiveProfiles();
    oneBadProfile[3].distance = 0;
    auto newerProfiles = jsonText(SettingsJson::encode(fiveProfiles()));
    // 13 is the length of "mode":"Both" with its quotes and colon. Only the first profile is
    // changed, which is enough for the whole list to be refused.
    newerProfiles.replace(newerProfiles.find("\"mode\":\"Both\""), 13, "\"mode\":\"Turbo\"");
    return {
        {"oneInvalidProfileAmongFive", Store::kProfilesKey, SettingsJson::encode(oneBadProfile)},
        {"profilesFromANewerDorvo", Store::kProfilesKey, jsonBytes(newerProfiles)},
        {"profilesTruncated", Store::kProfilesKey, jsonBytes(newerProfiles.substr(0, 300))},
        {"preferencesWithAnInvalidField", Store::kPreferencesKey,
         editedPreferences("\"idleSeconds\":42", "\"idleSeconds\":1")},
        {"preferencesFromANewerDorvo", Store::kPreferencesKey,
         editedPreferences("\"mode\":\"Both\"", "\"mode\":\"Turbo\"")},
        {"preferencesNotJson", Store::kPreferencesKey, jsonBytes("mode=Both")},
    };
}

// Writes a valid value to the key `blob` is stored under.
void storeValid(DefaultsMap& defaults, std::string_view key, Date now) {
    // Every key but the profiles key is treated as the preferences key.
    if (key == Store::kProfilesKey) {
        Store::persistProfiles(defaults, {fiveProfiles()[0]}, now);
    } else {
        Store::storePreferences(defaults, customPreferences(), now);
    }
}

TEST(SettingsStoreTest, RejectedBlobIsKeptUnderItsOwnKeyBeforeItIsReplaced) {
    for (const auto& blob : rejectedBlobs()) {
        SCOPED_TRACE(blob.name);
        DefaultsMap defaults;
        defaults.setData(blob.key, blob.bytes);
        // Both loaders run for each blob although only one key is filled; the other key is missing
        // and gives its default, so both checks hold either way.
        EXPECT_TRUE(Store::loadProfiles(defaults).empty());
        EXPECT_EQ(Store::loadPreferences(defaults), Preferences());
        EXPECT_EQ(defaults.writeCount(), 1) << "loading writes nothing";

        ::testing::internal::CaptureStderr();
        storeValid(defaults, blob.key, kNow);
        // Ends the capture begun before the save. GoogleTest allows one stderr capture at a time,
        // so it must end before the next round of the loop starts another.
        auto said = ::testing::internal::GetCapturedStderr();

        // Spelled out by hand, not taken from rejectedKey, so the key format itself is pinned: the
        // live key, ".rejected-" and the UTC time to the second.
        auto aside = std::string(blob.key) + ".rejected-20251217T100000Z";
        EXPECT_EQ(Store::rejectedKey(blob.key, kNow), aside);
        EXPECT_EQ(defaults.data(aside), blob.bytes);
        EXPECT_NE(said.find(aside), std::string::npos) << said;
        EXPECT_NE(defaults.data(blob.key), blob.bytes) << "the valid value is stored";
        // The live key and the one set aside.
        EXPECT_EQ(defaults.values().size(), 2u);

        // The stored value is sound now: later saves keep nothing more.
        storeValid(defaults, blob.key, kNow);
        // The time is the same as before, so setting aside again would have added a "-2" key and
        // made three entries.
        EXPECT_EQ(defaults.values().size(), 2u);
    }
}

TEST(SettingsStoreTest, KeptProfilesCanBeReadBackButForTheBadOne) {
    auto profiles = fiveProfiles();
    profiles[3].distance = 0;
    DefaultsMap defaults;
    defaults.setData(Store::kProfilesKey, SettingsJson::encode(profiles));
    // Whether the old bytes are kept depends on them alone; even an empty list replacing them sets
    // them aside first.
    Store::persistProfiles(defaults, {}, kNow);
    auto kept = SettingsJson::decodeUnchecked<std::vector<Profile>>(
        *defaults.data(Store::rejectedKey(Store::kProfilesKey, kNow)));
    // The unchecked decoder skips the range checks, so all five profiles come back, the fourth
    // still with distance 0.
    expectSameProfiles(kept, profiles);
}

TEST(SettingsStoreTest, AnEarlierRejectedBlobIsNeverReplaced) {
    DefaultsMap defaults;
    auto first = jsonBytes("first damage");
    auto second = jsonBytes("second damage");
    auto third = jsonBytes("third damage");
    defaults.setData(Store::kPreferencesKey, first);
    Store::storePreferences(defaults, customPreferences(), kNow);
    // Damages the live key again after a good save, so the next save has something new to set
    // aside.
    defaults.setData(Store::kPreferencesKey, second);
    Store::storePreferences(defaults, customPreferences(), kNow); // the same second: a "-2" key
    defaults.setData(Store::kPreferencesKey, third);
    // A day later the time stamp differs, so the key is free and needs no suffix.
    Store::storePreferences(defaults, customPreferences(), addSeconds(kNow, 86400));

    // rejectedKey sees only the key and the time, not the map, so it gives the name without a
    // suffix even when that name is taken.
    auto base = Store::rejectedKey(Store::kPreferencesKey, kNow);
    EXPECT_EQ(defaults.data(base), first);
    EXPECT_EQ(defaults.data(base + "-2"), second);
    EXPECT_EQ(defaults.data(std::string(Store::kPreferencesKey) + ".rejected-20251218T100000Z"), third);
    EXPECT_EQ(Store::loadPreferences(defaults), customPreferences());
}

TEST(SettingsStoreTest, NothingIsKeptWhenTheStoredValueIsSoundOrEmpty) {
    DefaultsMap defaults;
    Store::storePreferences(defaults, customPreferences(), kNow);
    Store::persistProfiles(defaults, fiveProfiles(), kNow);
    // Zero bytes do not load, yet hold nothing worth keeping, so the next save simply overwrites
    // them.
    defaults.setData(Store::kProfilesKey, Bytes{});
    Store::persistProfiles(defaults, fiveProfiles(), kNow);
    // Replacing a valid value with a different valid one keeps no copy of the old one.
    Store::storePreferences(defaults, Preferences(), kNow);
    EXPECT_EQ(defaults.values().size(), 2u);
}

} // namespace
} // namespace dorvo
