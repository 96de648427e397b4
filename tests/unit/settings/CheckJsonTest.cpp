// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsJsonTestSupport.h"
#include "settings/SettingsSafety.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dorvo {
namespace {

using namespace settingstest;
using Kind = SettingsSafety::JsonError::Kind;

// An object with `count` distinct member names, spread over as few nested objects as needed.
std::string objectWithNames(std::size_t count) {
    // The result is an array of objects with up to 100 members each, so 250 names make objects of
    // 100, 100 and 50. The names n0 to n99 come back in every full object, which is allowed
    // because a name must be unique only within its own object. A count of zero gives "[]".
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i % 100 == 0 ? (i == 0 ? "{" : "},{") : ",");
        text += "\"n" + std::to_string(i % 100) + "\":0";
    }
    return text + (count > 0 ? "}]" : "]");
}

// Depth 2 with square brackets gives "[[]]", so `depth` is the deepest level reached.
std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

// `{"<name of length bytes>":1}`
std::string nameOfLength(std::size_t length) {
    return "{\"" + std::string(length, 'k') + "\":1}";
}

// `name` also becomes the test's name, so it must be unique in the table and hold only characters
// GoogleTest accepts there.
struct CheckCase {
    const char* name;
    std::string input;
    std::optional<Kind> error; // none: the input passes
};

class CheckJsonTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckJsonTest, Answers) {
    auto bytes = bytesOf(GetParam().input);
    if (!GetParam().error) {
        EXPECT_NO_THROW(SettingsSafety::checkJSON(bytes));
        return;
    }
    try {
        SettingsSafety::checkJSON(bytes);
        // Reaching this line means nothing was thrown, which must not count as a pass when an
        // error is expected.
        ADD_FAILURE() << "passed";
    } catch (const SettingsSafety::JsonError& error) {
        EXPECT_EQ(error.kind, *GetParam().error) << error.what();
    }
}

// Limits are tested in pairs, on the last accepted value and the first refused one. The two
// brackets plus 1,999,998 spaces make exactly 2,000,000 bytes. Nesting counts objects and arrays
// together, so one object around 16 arrays is already 17 levels. The name total covers the whole
// text, as no object in those cases has more than 100. A name's length is measured as written: 250
// letters plus a six-byte escape make 256 and are refused, though they decode to 251 characters.
// Repeats, in contrast, are found after escapes are decoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckJsonTest,
    ::testing::Values(
        CheckCase{"empty", "", Kind::TooLarge}, CheckCase{"atLimit", "{}" + std::string(1'999'998, ' '), std::nullopt},
        CheckCase{"overLimit", "{}" + std::string(1'999'999, ' '), Kind::TooLarge},
        CheckCase{"emptyObject", "{}", std::nullopt},
        CheckCase{"notJsonButBalanced", "hello", std::nullopt}, // left to the decoder
        CheckCase{"repeatedName", R"({"a":1,"a":2})", Kind::Corrupt},
        CheckCase{"repeatedAfterNestedObject", R"({"a":{"b":1,"c":[1,{"a":2}]},"a":3})", Kind::Corrupt},
        CheckCase{"repeatedViaEscape", R"({"a":1,"\u0061":2})", Kind::Corrupt},
        CheckCase{"repeatedViaSlashEscape", R"({"a/b":1,"a\/b":2})", Kind::Corrupt},
        CheckCase{"sameNameInTwoObjects", R"({"a":{"a":1},"b":{"a":2}})", std::nullopt},
        CheckCase{"sameNameInSiblingObjects", R"([{"a":1},{"a":2}])", std::nullopt},
        CheckCase{"valueEqualsName", R"({"a":"a","b":"a"})", std::nullopt},
        CheckCase{"stringsInArraysAreNotNames", R"({"a":["a","a"]})", std::nullopt},
        CheckCase{"bracketsInsideStrings", R"({"a":"}]","b":"{[["})", std::nullopt},
        CheckCase{"escapedQuoteInName", R"({"a\"b":1,"a":2,"b":3})", std::nullopt},
        CheckCase{"escapedQuoteNameRepeated", R"({"a\"b":1,"a\u0022b":2})", Kind::Corrupt},
        CheckCase{"badEscapeInName", R"({"\x":1})", Kind::Decoder},
        CheckCase{"rawControlInName", "{\"a\nb\":1}", Kind::Decoder},
        CheckCase{"nonUtf8Name", "{\"\xFF\":1}", Kind::Decoder},
        CheckCase{"unterminatedString", R"({"a":"abc)", Kind::Corrupt},
        CheckCase{"backslashAtEnd", "{\"a\\", Kind::Corrupt}, CheckCase{"strayClose", "}", Kind::Corrupt},
        CheckCase{"mismatchedClose", "{]", Kind::Corrupt}, CheckCase{"mismatchedArrayClose", "[}", Kind::Corrupt},
        CheckCase{"unclosedObject", "{", Kind::Corrupt}, CheckCase{"arrays16", nested(16, '[', ']'), std::nullopt},
        CheckCase{"arrays17", nested(17, '[', ']'), Kind::Corrupt},
        CheckCase{"mixed17", "{\"a\":" + nested(16, '[', ']') + "}", Kind::Corrupt},
        CheckCase{"veryDeep", nested(100'000, '[', ']'), Kind::Corrupt},
        CheckCase{"names10000", objectWithNames(10'000), std::nullopt},
        CheckCase{"names10001", objectWithNames(10'001), Kind::Corrupt},
        CheckCase{"name255", nameOfLength(255), std::nullopt}, CheckCase{"name256", nameOfLength(256), Kind::Corrupt},
        CheckCase{"name255Escaped", "{\"" + std::string(249, 'k') + "\\u0041\":1}", std::nullopt},
        CheckCase{"name256Escaped", "{\"" + std::string(250, 'k') + "\\u0041\":1}", Kind::Corrupt}),
    [](const auto& info) { return std::string(info.param.name); });

// The structural guard runs before the JSON reader, so hostile nesting never reaches it.
TEST(CheckJsonDecodeTest, DeepNestingIsRefusedBeforeDecoding) {
    // The text is about 400,000 bytes, well below the size limit, so the depth alone must produce
    // Corrupt. A reader that recursed once per level could run out of stack on it.
    auto bytes = bytesOf("{\"mode\":" + nested(200'000, '[', ']') + "}");
    try {
        SettingsSafety::decode<Preferences>(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const SettingsSafety::JsonError& error) {
        EXPECT_EQ(error.kind, Kind::Corrupt);
    }
}

} // namespace
} // namespace dorvo
