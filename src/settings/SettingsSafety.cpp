// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsSafety.h"

#include "settings/Limits.h"
#include "settings/SettingsJson.h"
#include "settings/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

namespace dorvo::SettingsSafety {

namespace {

// "Cursor's screen", or "Display " and a number from 1 to 32 written without leading zeros.
bool screenChoice(const ScreenChoice& value) {
    // The number is absent when the choice names no display, so it is tested before it is
    // dereferenced.
    auto number = value.displayNumber();
    return value.isCursorScreen() || (number && kDisplayNumberRange.contains(*number));
}

// The limit applies to the magnitude, so negative positions are allowed down to the same distance,
// and the limit itself passes.
bool coordinate(double value) {
    return std::isfinite(value) && std::fabs(value) <= kMaximumCoordinate;
}

// A width or height has to meet the coordinate limit as well as the minimum, so zero and negative
// sizes fail whenever the minimum is positive.
bool extent(double value) {
    return coordinate(value) && value >= kMinimumExtent;
}

template <class Item> bool distinctIDs(const std::vector<Item>& items) {
    std::set<Uuid> seen;
    for (const auto& item : items) {
        // insert reports false in second when the id is already in the set, so the first repeat
        // ends the search.
        if (!seen.insert(item.id).second) {
            return false;
        }
    }
    return true;
}

bool rule(const AppRule& value) {
    return text(value.name, kMaximumNameBytes) && bundleID(value.bundleID) && value.action.known();
}

// Start and end are not compared, because an end before the start is a valid overnight shift. An
// empty day list passes too.
bool roster(const Roster& value) {
    for (auto minute : {value.start, value.end, value.lunchStart, value.lunchEnd}) {
        if (!kMinuteOfDayRange.contains(minute)) {
            return false;
        }
    }
    if (value.days.size() > 7) {
        return false;
    }
    // One slot more than the highest weekday lets a day be its own index; slot 0 stays unused.
    std::array<bool, kWeekdayRange.maximum + 1> seen{};
    for (auto day : value.days) {
        // The range test has to come first, since it keeps a day such as -1 or 900 from being used
        // as an index. For [2,3,2] the third entry finds its slot already set and fails.
        if (!kWeekdayRange.contains(day) || seen[static_cast<std::size_t>(day)]) {
            return false;
        }
        seen[static_cast<std::size_t>(day)] = true;
    }
    return true;
}

// ---- Structural pre-check ---------------------------------------------------------------------

struct Frame {
    bool object = false;
    bool key = false;
    std::unordered_set<std::string> keys;
};

[[noreturn]] void corrupt(const char* message) {
    throw JsonError(JsonError::Kind::Corrupt, message);
}

// The member name `quoted` (quotes included) as the JSON reader would decode it.
std::string memberName(std::span<const std::uint8_t> quoted) {
    // Both quotes are cut off, so `quoted` has to be at least two bytes long; checkJSON passes the
    // range from quote to quote.
    auto inner = quoted.subspan(1, quoted.size() - 2);
    std::string_view raw(reinterpret_cast<const char*>(inner.data()), inner.size());
    bool plain = std::none_of(inner.begin(), inner.end(), [](std::uint8_t c) { return c == '\\' || c < 0x20; });
    if (plain && Text::isValidUtf8(raw)) {
        return std::string(raw); // nothing to unescape
    }
    try {
        auto value = nlohmann::json::parse(quoted.begin(), quoted.end());
        if (!value.is_string()) {
            throw JsonError(JsonError::Kind::Decoder, "A member name is not a JSON string.");
        }
        return value.get<std::string>();
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(JsonError::Kind::Decoder, error.what());
    }
}

} // namespace

bool text(std::string_view value, std::size_t maximum, bool empty) {
    // Trimming serves only to detect blank text, so three spaces fail unless `empty` is true. The
    // length and character tests below see the untrimmed value.
    if (!empty && Text::trimmed(value).empty()) {
        return false;
    }
    return Text::utf8Length(value) <= maximum && !Text::hasForbiddenCharacter(value);
}

bool bundleID(std::string_view value, bool empty) {
    if (value.empty()) {
        return empty;
    }
    if (value.size() > kMaximumBundleIDBytes) {
        return false;
    }
    // At least two non-empty parts are required: "a.b" passes, while "a", ".a.b", "a.b." and
    // "a..b" fail. front() and back() rely on the empty case having returned above.
    if (value.find('.') == std::string_view::npos || value.front() == '.' || value.back() == '.' ||
        value.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

bool preferences(const Preferences& value) {
    if (!screenChoice(value.screen)) {
        return false;
    }
    if (!value.mode.known() || !value.pattern.known() || !value.hotkey.known()) {
        return false;
    }
    if (!kIdleSecondsRange.contains(value.idleSeconds) || !kBatteryCutoffRange.contains(value.batteryCutoff)) {
        return false;
    }
    if (!coordinate(value.regionX) || !coordinate(value.regionY) || !extent(value.regionWidth) ||
        !extent(value.regionHeight)) {
        return false;
    }
    if (!text(value.volumeTrigger, kMaximumVolumeBytes, true)) {
        return false;
    }
    if (!bundleID(value.endWithApp, true)) {
        return false;
    }
    // List sizes are checked before ids are collected and entries examined, so an oversized list
    // costs little.
    if (value.rules.size() > kMaximumRules || value.rosters.size() > kMaximumRosters) {
        return false;
    }
    if (!distinctIDs(value.rules) || !distinctIDs(value.rosters)) {
        return false;
    }
    return std::all_of(value.rules.begin(), value.rules.end(), rule) &&
           std::all_of(value.rosters.begin(), value.rosters.end(), roster);
}

// An empty list is valid. The checks that span profiles come first, then each profile is checked
// in full by the same preferences() that judges the current settings.
bool profiles(const std::vector<Profile>& value) {
    if (value.size() > kMaximumProfiles || !distinctIDs(value)) {
        return false;
    }
    std::set<std::string> names; // canonical forms, so that NFC and NFD spellings collide
    std::size_t entries = 0;
    for (const auto& profile : value) {
        if (!names.insert(Text::decomposed(profile.name)).second) {
            return false;
        }
        // Rules and rosters are summed over all profiles, so many profiles that each respect their
        // own limits can still exceed this total together.
        entries += profile.preferences.rules.size() + profile.preferences.rosters.size();
    }
    if (entries > kMaximumProfileEntries) {
        return false;
    }
    return std::all_of(value.begin(), value.end(), [](const Profile& profile) {
        return text(profile.name, kMaximumNameBytes) && preferences(profile.preferences) &&
               kIntervalRange.contains(profile.interval) && kDistanceRange.contains(profile.distance) &&
               kShiftRange.contains(profile.shift);
    });
}

// A single pass over the bytes that follows only strings, brackets and commas, with one Frame per
// open bracket. It enforces limits and finds repeated names; the rest of the grammar is left to
// the parser that decode runs afterwards.
void checkJSON(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaximumJsonBytes) {
        throw JsonError(JsonError::Kind::TooLarge, "The JSON input is empty or larger than 2,000,000 bytes.");
    }
    std::vector<Frame> stack;
    stack.reserve(kMaximumJsonDepth);
    std::size_t names = 0;
    const std::size_t size = bytes.size();
    std::size_t position = 0;
    while (position < size) {
        auto byte = bytes[position];
        switch (byte) {
        case '"': {
            std::size_t close = position + 1;
            while (close < size && bytes[close] != '"') {
                // A backslash takes the next byte with it, so the quote in "a\"b" does not end the
                // string. A backslash as the last byte moves `close` past the end, which the test
                // below reports as unterminated.
                close += bytes[close] == '\\' ? 2 : 1;
            }
            if (close >= size) {
                corrupt("A JSON string is not terminated.");
            }
            // In {"a":"b"} the bracket sets `key`, "a" is taken as a name and clears it, and "b"
            // is then skipped as a value.
            if (!stack.empty() && stack.back().object && stack.back().key) {
                auto& frame = stack.back();
                if (close - position - 1 > kMaximumJsonNameBytes) {
                    corrupt("A JSON member name is longer than 255 bytes.");
                }
                auto name = memberName(bytes.subspan(position, close - position + 1));
                // Names are compared within their own object only, but counted over the whole
                // document.
                if (frame.keys.contains(name) || names >= kMaximumJsonNames) {
                    corrupt("A JSON member name is repeated, or there are more than 10,000 names.");
                }
                frame.keys.insert(std::move(name));
                frame.key = false;
                ++names;
            }
            // The position is already past the closing quote, so `continue` skips the increment at
            // the end of the loop.
            position = close + 1;
            continue;
        }
        case '{':
        case '[':
            // Tested before the push, so the deepest permitted level itself is still accepted.
            if (stack.size() >= kMaximumJsonDepth) {
                corrupt("JSON nesting is deeper than 16 levels.");
            }
            stack.push_back(Frame{byte == '{', true, {}});
            break;
        case ',':
            if (!stack.empty() && stack.back().object) {
                stack.back().key = true;
            }
            break;
        case '}':
        case ']': {
            if (stack.empty()) {
                corrupt("A JSON bracket closes nothing.");
            }
            // Copied before the pop, which destroys the frame. The container is then matched
            // against its bracket: for [} `object` is false while the byte asks for true, so the
            // input is refused.
            bool object = stack.back().object;
            stack.pop_back();
            if (object != (byte == '}')) {
                corrupt("A JSON bracket closes the wrong kind of container.");
            }
            break;
        }
        default:
            break;
        }
        ++position;
    }
    if (!stack.empty()) {
        corrupt("A JSON object or array is not closed.");
    }
}

template <class T> T decode(std::span<const std::uint8_t> bytes) {
    // Has to run before parsing, because the finished tree no longer shows repeated names. Values
    // are not range-checked here; that is left to preferences() and profiles().
    checkJSON(bytes);
    return SettingsJson::decodeUnchecked<T>(bytes);
}

// The body of decode is defined in this source file, so other files can link only against the
// types instantiated here.
template Preferences decode<Preferences>(std::span<const std::uint8_t>);
template Profile decode<Profile>(std::span<const std::uint8_t>);
template std::vector<Profile> decode<std::vector<Profile>>(std::span<const std::uint8_t>);
template AppRule decode<AppRule>(std::span<const std::uint8_t>);
template Roster decode<Roster>(std::span<const std::uint8_t>);
template SettingsArchive decode<SettingsArchive>(std::span<const std::uint8_t>);

} // namespace dorvo::SettingsSafety
