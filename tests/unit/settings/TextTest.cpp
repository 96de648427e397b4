// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Text.h"

#include <gtest/gtest.h>
#include <string>

namespace dorvo {
namespace {

struct TrimCase {
    std::string value;
    std::string trimmed;
};

TEST(TextTest, TrimsWhiteSpaceAndLineBreaksAtBothEnds) {
    const TrimCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {" \t\n\v\f\r name \r\n", "name"},
        {"\u0085\u00A0\u2028\u2029\u3000\u2003name\u202F", "name"}, // NEL, Zs, Zl, Zp
        {"  inner  space  ", "inner  space"},
        {"\u200Bname\u200B", "\u200Bname\u200B"}, // zero width space is Cf, not white space
        {" \u3000 ", ""},
        {" bad\xC3 ", "bad\xC3 "}, // a malformed byte is not white space and ends the scan
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::trimmed(c.value), c.trimmed) << c.value;
    }
}

TEST(TextTest, ForbiddenCharacters) {
    const std::pair<std::string, bool> cases[] = {
        {"Hello, Welt! Ωμέγα 日本 🙂", false},
        {std::string("nul\0here", 8), true},
        {"tab\t", true},
        {"del\x7F", true},
        {"c1\u0085", true},
        {"soft\u00ADhyphen", true},
        {"zw\u200Bsp", true},
        {"rlo\u202E", true},
        {"lre\u202A", true},
        {"pdi\u2069", true},
        {"lri\u2066", true},
        {"bom\uFEFF", true},
        {"lrm\u200E", true},
        {"nbsp\u00A0ok", false},
        {"ls\u2028ok", false},  // a line separator is white space, not a control
        {"\xC3\x28", true},     // malformed
        {"\xED\xA0\x80", true}, // encoded surrogate
        {"\xC0\xAF", true},     // overlong "/"
    };
    for (const auto& [value, forbidden] : cases) {
        EXPECT_EQ(Text::hasForbiddenCharacter(value), forbidden) << value;
    }
}

TEST(TextTest, CanonicalEquality) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"Caf\u00E9", "Cafe\u0301", true},        // NFC and NFD
        {"\u212B", "\u00C5", true},               // angstrom sign and A with ring
        {"q\u0307\u0323", "q\u0323\u0307", true}, // combining marks reordered
        {"Cafe", "Caf\u00E9", false},
        {"Work", "work", false},
        {"\uFB01", "fi", false}, // compatibility, not canonical
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
        {std::string("\u00E9\0", 3), std::string("e\u0301\0", 4), true},
        {"\xFF", "\xFF", true},
        {"\xFF", "\xFE", false},
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(Text::canonicallyEqual(a, b), equal) << a << " / " << b;
        EXPECT_EQ(Text::canonicallyEqual(b, a), equal) << b << " / " << a;
    }
}

TEST(TextTest, Utf8Length) {
    EXPECT_EQ(Text::utf8Length(""), 0u);
    EXPECT_EQ(Text::utf8Length("é€🙂"), 9u);
}

// Names from desktop entries come with what the checks refuse: direction marks and joiners (common in
// translations and emoji), escapes turned into tabs and line breaks, broken UTF-8, and any length.
TEST(TextTest, CleanedNamesPassTheNameCheck) {
    const std::string e9 = "\u00E9";                   // é, two bytes
    const std::string eAcute = "e\u0301";              // e and a combining acute accent: one character
    const std::string family = "\U0001F468\U0001F3FD"; // man with a skin tone: one character, eight bytes
    struct Case {
        std::string name;
        std::size_t maximum;
        std::string cleaned;
    };
    const Case cases[] = {
        {"Firefox", 256, "Firefox"},
        {"\u200EFirefox\u200F", 256, "Firefox"},                               // LRM, RLM
        {"\U0001F469\u200D\U0001F4BB Code", 256, "\U0001F469\U0001F4BB Code"}, // ZWJ
        {"\u202Eevil\u202C \u2066iso\u2069", 256, "evil iso"},                 // overrides and isolates
        {"Two\tWords\nHere\r", 256, "Two Words Here"},                         // controls that are white space
        {std::string("nul\0byte\x7F", 9), 256, "nulbyte"},                     // other controls are dropped
        {"soft\u00ADhyphen\uFEFF", 256, "softhyphen"},                         // Cf: soft hyphen, BOM
        {"caf\xC3 ok", 256, "caf\uFFFD ok"},                                   // a broken byte shows as U+FFFD
        {"  padded  ", 256, "padded"},
        {"\u200E \u200F", 256, ""}, // nothing left
        {std::string(300, 'a'), 256, std::string(256, 'a')},
        {std::string(255, 'a') + e9, 256, std::string(255, 'a')}, // never half a character
        {std::string(254, 'a') + e9, 256, std::string(254, 'a') + e9},
        {std::string(250, 'a') + eAcute + "b", 252, std::string(250, 'a')}, // the accent stays with its letter
        {std::string(248, 'a') + family, 255, std::string(248, 'a')},       // the skin tone with its emoji
        {std::string(248, 'a') + family, 256, std::string(248, 'a') + family},
        {std::string(251, 'a') + "    " + e9, 256, std::string(251, 'a')}, // no trailing space after the cut
    };
    for (const auto& c : cases) {
        auto cleaned = Text::cleanedName(c.name, c.maximum);
        EXPECT_EQ(cleaned, c.cleaned) << c.name;
        EXPECT_LE(cleaned.size(), c.maximum);
        EXPECT_FALSE(Text::hasForbiddenCharacter(cleaned)) << c.name;
    }
}

} // namespace
} // namespace dorvo
