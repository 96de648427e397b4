// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsJson.h"

#include "settings/SettingsSafety.h"
#include "settings/Text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace dorvo::SettingsJson {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using SettingsSafety::JsonError;

// ---- Writing ----------------------------------------------------------------------------------
// Records become a JSON tree first: ordered_json keeps declaration order for the stored form,
// json (a sorted map) gives the export's sorted members. Our own writer then prints the tree,
// because the stored form escapes "/" and prints doubles in their shortest exact form.

template <class Json> Json number(double value, const char* field) {
    // JSON has no spelling for infinity or NaN, and writeDouble would print them as bare words
    // that no JSON reader accepts. The field name is passed along only for this message.
    if (!std::isfinite(value)) {
        throw EncodingError(std::string("The value of \"") + field + "\" is not a finite number.");
    }
    return Json(value);
}

// Json can't be deduced from the argument, so callers name it: ordered_json for the stored form,
// json for the export. With ordered_json the order of these assignments is the order of the stored
// members, so moving a line changes the stored bytes.
template <class Json> Json toJson(const AppRule& rule) {
    Json object = Json::object();
    object["id"] = rule.id.string();
    object["name"] = rule.name;
    object["bundleID"] = rule.bundleID;
    object["action"] = std::string(rule.action.stored());
    object["enabled"] = rule.enabled;
    return object;
}

template <class Json> Json toJson(const Roster& roster) {
    Json object = Json::object();
    object["id"] = roster.id.string();
    object["enabled"] = roster.enabled;
    // Starting from an explicit array makes an empty day list print as [] and not as null, which
    // readArray would refuse. The other lists do the same.
    Json days = Json::array();
    for (auto day : roster.days) {
        days.push_back(day);
    }
    object["days"] = std::move(days);
    object["start"] = roster.start;
    object["end"] = roster.end;
    object["lunch"] = roster.lunch;
    object["lunchStart"] = roster.lunchStart;
    object["lunchEnd"] = roster.lunchEnd;
    return object;
}

// The overloads for rules and rosters have to stay above this one, since the calls below find only
// what is already declared. Every member written here is required by readPreferences, so a new
// field has to be added on both sides, and data stored before that would then lack it and fail to
// load.
template <class Json> Json toJson(const Preferences& p) {
    Json object = Json::object();
    object["mode"] = std::string(p.mode.stored());
    object["displayAwake"] = p.displayAwake;
    object["idleSeconds"] = p.idleSeconds;
    object["pattern"] = std::string(p.pattern.stored());
    object["screen"] = p.screen.stored();
    object["customRegion"] = p.customRegion;
    // Only the four region values are doubles, so only they go through number(); the integers and
    // booleans can't hold anything JSON is unable to express.
    object["regionX"] = number<Json>(p.regionX, "regionX");
    object["regionY"] = number<Json>(p.regionY, "regionY");
    object["regionWidth"] = number<Json>(p.regionWidth, "regionWidth");
    object["regionHeight"] = number<Json>(p.regionHeight, "regionHeight");
    object["acOnly"] = p.acOnly;
    object["batteryCutoff"] = p.batteryCutoff;
    object["respectLowPower"] = p.respectLowPower;
    object["hotkey"] = std::string(p.hotkey.stored());
    object["notify"] = p.notify;
    object["displayTrigger"] = p.displayTrigger;
    object["volumeTrigger"] = p.volumeTrigger;
    object["endWithApp"] = p.endWithApp;
    Json rules = Json::array();
    for (const auto& rule : p.rules) {
        rules.push_back(toJson<Json>(rule));
    }
    object["rules"] = std::move(rules);
    Json rosters = Json::array();
    for (const auto& roster : p.rosters) {
        rosters.push_back(toJson<Json>(roster));
    }
    object["rosters"] = std::move(rosters);
    return object;
}

template <class Json> Json toJson(const Profile& profile) {
    Json object = Json::object();
    object["id"] = profile.id.string();
    object["name"] = profile.name;
    object["preferences"] = toJson<Json>(profile.preferences);
    object["interval"] = profile.interval;
    object["distance"] = profile.distance;
    object["shift"] = profile.shift;
    return object;
}

// The list becomes a bare top-level array with no wrapping object, which is the shape readProfiles
// expects. An empty list gives [].
template <class Json> Json toJson(const std::vector<Profile>& profiles) {
    Json array = Json::array();
    for (const auto& profile : profiles) {
        array.push_back(toJson<Json>(profile));
    }
    return array;
}

template <class Json> Json toJson(const SettingsArchive& archive) {
    Json object = Json::object();
    object["format"] = archive.format;
    object["preferences"] = toJson<Json>(archive.preferences);
    object["profiles"] = toJson<Json>(archive.profiles);
    object["interval"] = archive.interval;
    object["distance"] = archive.distance;
    object["shift"] = archive.shift;
    // A choice is written as its stored text, so text that spells none of its values survives a
    // read and a write unchanged.
    object["appearance"] = std::string(archive.appearance.stored());
    return object;
}

void writeString(const std::string& value, std::string& out) {
    // The whole string is checked before anything is appended, because the loop below works on
    // single bytes and copies multi-byte sequences through without looking at them.
    if (!Text::isValidUtf8(value)) {
        throw EncodingError("A text value is not valid UTF-8.");
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : value) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out.push_back(hex[static_cast<unsigned char>(c) >> 4]);
                out.push_back(hex[static_cast<unsigned char>(c) & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void writeDouble(double value, std::string& out) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer can't run out and the error code needs no test. A whole value loses its
    // fraction: 100.0 prints as 100, which readDouble accepts because it takes integers too.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest form that reads back exactly
    out.append(buffer, result.ptr);
}

// Prints `value`; `indent` < 0 is the compact form, otherwise the pretty form at nesting `depth`.
template <class Json> void write(const Json& value, std::string& out, int indent, int depth) {
    // In the compact form this does nothing, so the object and array branches serve both forms. In
    // the pretty form it breaks the line and indents by indent times level spaces: with indent 2,
    // members at depth 1 start after two spaces.
    auto newline = [&](int level) {
        if (indent >= 0) {
            out.push_back('\n');
            out.append(static_cast<std::size_t>(indent * level), ' ');
        }
    };
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        // Empty containers stay on one line in both forms; without this early return the pretty
        // form would put a line break between the brackets.
        if (value.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        // Members come in the tree's own order: insertion order for ordered_json, sorted by name
        // for json. The writer never sorts.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out.push_back(',');
            }
            // The comma goes before every element but the first, so none trails after the last
            // one.
            first = false;
            newline(depth + 1);
            // Names go through the same escaping and UTF-8 check as values.
            writeString(it.key(), out);
            // The pretty form puts a space on both sides of the colon, as in "format" : 1.
            out += indent >= 0 ? " : " : ":";
            write(it.value(), out, indent, depth + 1);
        }
        // The closing bracket lines up with the line that opened the container, one level
        // shallower than its members.
        newline(depth);
        out.push_back('}');
        return;
    }
    case nlohmann::json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newline(depth + 1);
            write(element, out, indent, depth + 1);
        }
        newline(depth);
        out.push_back(']');
        return;
    }
    case nlohmann::json::value_t::string:
        // The string is borrowed from the tree by reference, so no copy is made before escaping.
        writeString(value.template get_ref<const std::string&>(), out);
        return;
    case nlohmann::json::value_t::boolean:
        out += value.template get<bool>() ? "true" : "false";
        return;
    case nlohmann::json::value_t::number_integer:
        out += std::to_string(value.template get<std::int64_t>());
        return;
    case nlohmann::json::value_t::number_unsigned:
        out += std::to_string(value.template get<std::uint64_t>());
        return;
    case nlohmann::json::value_t::number_float:
        writeDouble(value.template get<double>(), out);
        return;
    default:
        out += "null";
        return;
    }
}

// Shared by all the encode overloads: the record becomes an insertion-ordered tree, is printed
// compactly (indent -1) and is returned as bytes. The text is local, so when an EncodingError is
// thrown halfway through, the caller gets no partial output.
template <class Record> Bytes stored(const Record& record) {
    std::string text;
    write(toJson<ordered_json>(record), text, -1, 0);
    return Bytes(text.begin(), text.end());
}

// ---- Reading ----------------------------------------------------------------------------------

[[noreturn]] void fail(const std::string& message) {
    throw JsonError(JsonError::Kind::Decoder, message);
}

// The reference points into the caller's tree and is valid only as long as that tree. A member
// that is present but null counts as found and then fails the caller's type test. Members nobody
// asks for are ignored.
const json& member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) {
        fail(std::string("The member \"") + name + "\" is missing.");
    }
    return *it;
}

// Called first in each record reader, so that a wrong kind of value is reported as such and not as
// a missing member.
void requireObject(const json& value, const char* what) {
    if (!value.is_object()) {
        fail(std::string("Expected an object for ") + what + ".");
    }
}

std::string readString(const json& object, const char* name) {
    const auto& value = member(object, name);
    if (!value.is_string()) {
        fail(std::string("The member \"") + name + "\" is not a string.");
    }
    return value.get<std::string>();
}

// A choice's stored text: one of its values, or the text as it is when it spells none.
template <class E> Choice<E> readChoice(const json& object, const char* name) {
    // Unknown text is no error at this stage; the checks in SettingsSafety refuse it later by
    // asking known() for rule actions, modes, patterns and hotkeys.
    return Choice<E>::fromStored(readString(object, name));
}

bool readBool(const json& object, const char* name) {
    const auto& value = member(object, name);
    if (!value.is_boolean()) {
        fail(std::string("The member \"") + name + "\" is not true or false.");
    }
    return value.get<bool>();
}

std::int64_t integerValue(const json& value, const char* name) {
    // The parser holds non-negative integers as unsigned and negative ones as signed, and
    // is_number_integer is true for both. Hence the extra test: -5 leaves here, while 5 goes on to
    // the next branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto unsignedValue = value.get<std::uint64_t>();
        // The bound is compared in the unsigned type, before the cast, so 9223372036854775807
        // passes and 9223372036854775808 is refused instead of turning negative.
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsignedValue);
        }
    }
    // Floats (10.5, 10.0, 1e2) and integers beyond the 64-bit signed range.
    fail(std::string("The member \"") + name + "\" is not a whole number in the 64-bit range.");
}

std::int64_t readInteger(const json& object, const char* name) {
    return integerValue(member(object, name), name);
}

double readDouble(const json& object, const char* name) {
    const auto& value = member(object, name);
    // Integers are accepted as well as floats, which is needed because writeDouble prints whole
    // values without a fraction.
    if (!value.is_number()) {
        fail(std::string("The member \"") + name + "\" is not a number.");
    }
    return value.get<double>();
}

Uuid readUuid(const json& object, const char* name) {
    const auto& value = member(object, name);
    if (!value.is_string()) {
        fail(std::string("The member \"") + name + "\" is not a UUID string.");
    }
    // The type test above has to come first, as get_ref throws the library's own exception when
    // the value is not a string. An empty result means the text is no UUID, and the record is
    // refused; no fresh id is made up for it.
    auto id = Uuid::parse(value.get_ref<const std::string&>());
    if (!id) {
        fail(std::string("The member \"") + name + "\" is not a valid UUID.");
    }
    return *id;
}

// Only the container is checked here; each caller checks the elements as it reads them. The
// reference borrows from the caller's tree.
const json& readArray(const json& object, const char* name) {
    const auto& value = member(object, name);
    if (!value.is_array()) {
        fail(std::string("The member \"") + name + "\" is not an array.");
    }
    return value;
}

AppRule readAppRule(const json& object) {
    requireObject(object, "an app rule");
    // The record starts with its defaults, including a random id, and each field is then
    // overwritten. A missing member is an error, so a default never stands in for it.
    AppRule rule;
    rule.id = readUuid(object, "id");
    rule.name = readString(object, "name");
    rule.bundleID = readString(object, "bundleID");
    rule.action = readChoice<RuleAction>(object, "action");
    rule.enabled = readBool(object, "enabled");
    return rule;
}

Roster readRoster(const json& object) {
    requireObject(object, "a roster");
    Roster roster;
    roster.id = readUuid(object, "id");
    roster.enabled = readBool(object, "enabled");
    // A new Roster already lists days 2 to 6. Without clearing, a stored [1] would be read as
    // [2,3,4,5,6,1].
    roster.days.clear();
    for (const auto& day : readArray(object, "days")) {
        // Any 64-bit integer is taken here, even a repeated day or one outside 1 to 7; the roster
        // check in SettingsSafety refuses those.
        roster.days.push_back(integerValue(day, "days"));
    }
    roster.start = readInteger(object, "start");
    roster.end = readInteger(object, "end");
    roster.lunch = readBool(object, "lunch");
    roster.lunchStart = readInteger(object, "lunchStart");
    roster.lunchEnd = readInteger(object, "lunchEnd");
    return roster;
}

// Checks types and presence only. Ranges, list sizes and repeated ids are the business of
// SettingsSafety::preferences, so a result from here may still hold values which that check
// refuses.
Preferences readPreferences(const json& object) {
    requireObject(object, "the preferences");
    Preferences p;
    p.mode = readChoice<Mode>(object, "mode");
    p.displayAwake = readBool(object, "displayAwake");
    p.idleSeconds = readInteger(object, "idleSeconds");
    p.pattern = readChoice<Pattern>(object, "pattern");
    p.screen = ScreenChoice::fromStored(readString(object, "screen"));
    p.customRegion = readBool(object, "customRegion");
    p.regionX = readDouble(object, "regionX");
    p.regionY = readDouble(object, "regionY");
    p.regionWidth = readDouble(object, "regionWidth");
    p.regionHeight = readDouble(object, "regionHeight");
    p.acOnly = readBool(object, "acOnly");
    p.batteryCutoff = readInteger(object, "batteryCutoff");
    p.respectLowPower = readBool(object, "respectLowPower");
    p.hotkey = readChoice<Shortcut>(object, "hotkey");
    p.notify = readBool(object, "notify");
    p.displayTrigger = readBool(object, "displayTrigger");
    p.volumeTrigger = readString(object, "volumeTrigger");
    p.endWithApp = readString(object, "endWithApp");
    for (const auto& rule : readArray(object, "rules")) {
        p.rules.push_back(readAppRule(rule));
    }
    for (const auto& roster : readArray(object, "rosters")) {
        p.rosters.push_back(readRoster(roster));
    }
    return p;
}

Profile readProfile(const json& object) {
    requireObject(object, "a profile");
    Profile profile;
    profile.id = readUuid(object, "id");
    profile.name = readString(object, "name");
    // The nested record is read by the same function as a standalone one, so an error inside any
    // profile rejects the whole document.
    profile.preferences = readPreferences(member(object, "preferences"));
    profile.interval = readInteger(object, "interval");
    profile.distance = readInteger(object, "distance");
    profile.shift = readInteger(object, "shift");
    return profile;
}

std::vector<Profile> readProfiles(const json& array) {
    // The top-level list has no member name, so it can't go through readArray and gets its own
    // message. The archive's "profiles" member is checked here as well.
    if (!array.is_array()) {
        fail("Expected an array of profiles.");
    }
    std::vector<Profile> profiles;
    for (const auto& profile : array) {
        profiles.push_back(readProfile(profile));
    }
    return profiles;
}

SettingsArchive readArchive(const json& object) {
    // Looks members up by name, so the sorted order of the export makes no difference when it is
    // read back.
    requireObject(object, "the settings archive");
    SettingsArchive archive;
    archive.format = readInteger(object, "format");
    archive.preferences = readPreferences(member(object, "preferences"));
    archive.profiles = readProfiles(member(object, "profiles"));
    archive.interval = readInteger(object, "interval");
    archive.distance = readInteger(object, "distance");
    archive.shift = readInteger(object, "shift");
    archive.appearance = readChoice<AppAppearance>(object, "appearance");
    return archive;
}

// Turns the library's exceptions into JsonError, so callers of the decode functions have one error
// type to handle for bad input. That covers syntax errors, text after the document, invalid UTF-8
// and numbers too large for a double, such as 1e400. For a repeated member name the library raises
// no error, which is why checkJSON looks for repeats beforehand.
json parse(std::span<const std::uint8_t> bytes) {
    try {
        return json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        fail(error.what());
    }
}

} // namespace

// The encode overloads differ only in which toJson overload they select; all give the compact
// stored form.
Bytes encode(const Preferences& preferences) {
    return stored(preferences);
}

Bytes encode(const std::vector<Profile>& profiles) {
    return stored(profiles);
}

Bytes encode(const Profile& profile) {
    return stored(profile);
}

Bytes encode(const AppRule& rule) {
    return stored(rule);
}

Bytes encode(const Roster& roster) {
    return stored(roster);
}

std::string encodeExport(const SettingsArchive& archive) {
    std::string text;
    // The sorted json tree and an indent of 2 make the export form. "appearance" therefore comes
    // first in the text although toJson adds it last.
    write(toJson<json>(archive), text, 2, 0);
    return text;
}

// Each specialization parses into a temporary tree that lives until the end of the statement. The
// readers copy values out of it, so the returned record keeps no reference to the tree.
template <> Preferences decodeUnchecked<Preferences>(std::span<const std::uint8_t> bytes) {
    return readPreferences(parse(bytes));
}

template <> Profile decodeUnchecked<Profile>(std::span<const std::uint8_t> bytes) {
    return readProfile(parse(bytes));
}

template <> std::vector<Profile> decodeUnchecked<std::vector<Profile>>(std::span<const std::uint8_t> bytes) {
    return readProfiles(parse(bytes));
}

template <> AppRule decodeUnchecked<AppRule>(std::span<const std::uint8_t> bytes) {
    return readAppRule(parse(bytes));
}

template <> Roster decodeUnchecked<Roster>(std::span<const std::uint8_t> bytes) {
    return readRoster(parse(bytes));
}

// Another record type needs its own reader and specialization, and a matching instantiation of
// SettingsSafety::decode if it is to be read through that function.
template <> SettingsArchive decodeUnchecked<SettingsArchive>(std::span<const std::uint8_t> bytes) {
    return readArchive(parse(bytes));
}

} // namespace dorvo::SettingsJson
