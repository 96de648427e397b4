// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/posix/StoreFileFormat.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace dorvo::StoreFileFormat {

namespace {

using Json = nlohmann::json;

// Converts settings between a map of typed values and JSON text. On the way out, format passes
// each value to toJson, which tags it with its kind; on the way in, parseStore gives each entry to
// fromJson, which checks tag and shape before it builds a value. Raw bytes, and strings that
// isUtf8 rejects, travel as base64. Reading reports failure as an absent value, handed up from the
// decoder to parseStore. A form added to toJson needs a matching branch in fromJson, or the whole
// text is refused on the next read.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t index = 0; index < size; index += 3) {
        // Three bytes fill 24 bits, which are cut into four digits of six. The single byte 0x4D
        // gives 0x4D0000, digits 19 and 16, and so "TQ==".
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[index]) << 16;
        if (index + 1 < size) {
            chunk |= static_cast<std::uint32_t>(bytes[index + 1]) << 8;
        }
        if (index + 2 < size) {
            chunk |= bytes[index + 2];
        }
        text += kBase64Alphabet[(chunk >> 18) & 63];
        text += kBase64Alphabet[(chunk >> 12) & 63];
        text += index + 1 < size ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
        text += index + 2 < size ? kBase64Alphabet[chunk & 63] : '=';
    }
    return text;
}

// The reverse of the alphabet above. "=" gives -1 like any foreign character, so the decoder must
// handle padding itself.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Strict padded base64; absent for anything else.
std::optional<Bytes> base64Decode(std::string_view text) {
    // Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        bool last = index + 4 == text.size();
        int padding = 0;
        std::uint32_t chunk = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            char c = text[index + offset];
            int digit = base64Digit(c);
            // Padding may stand only in the last two places of the last group. It counts as digit
            // 0 so that the shifts still line up; a digit after it, as in "TQ=A", is refused.
            if (c == '=' && last && offset >= 2) {
                ++padding;
                digit = 0;
            } else if (digit < 0 || padding > 0) {
                return std::nullopt;
            }
            chunk = chunk << 6 | static_cast<std::uint32_t>(digit);
        }
        // The casts keep the low eight bits. "TQ==" gives 0x4D0000 with two paddings, so only 0x4D
        // is stored.
        bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(chunk));
        }
    }
    return bytes;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF (what the JSON reader accepts).
bool isUtf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        // Length 0 marks bytes that cannot start a character: continuation bytes, 0xC0 and 0xC1
        // (which could only begin overlong forms) and everything above 0xF4.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || index + length > text.size()) {
            return false;
        }
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3F);
        }
        // Two-byte forms need no test, as their overlong leads were refused above.
        bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        index += length;
    }
    return true;
}

Json toJson(const DefaultsValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return {{"type", "integer"}, {"value", *number}};
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return {{"type", "bool"}, {"value", *flag}};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        // The JSON writer throws on invalid UTF-8, so such a string goes out under "base64"
        // instead of "value".
        if (isUtf8(*text)) {
            return {{"type", "string"}, {"value", *text}};
        }
        auto raw = reinterpret_cast<const std::uint8_t*>(text->data());
        return {{"type", "string"}, {"base64", base64Encode(raw, text->size())}};
    }
    // The last remaining kind. A new alternative in DefaultsValue needs its own branch above, or
    // std::get throws here.
    const auto& bytes = std::get<Bytes>(value);
    return {{"type", "data"}, {"value", base64Encode(bytes.data(), bytes.size())}};
}

// One stored entry; absent when it does not have the shape toJson writes.
std::optional<DefaultsValue> fromJson(const Json& entry) {
    // Exactly two members are allowed, the type and one payload, so an entry with an extra member
    // is refused.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("type") || !entry["type"].is_string()) {
        return std::nullopt;
    }
    const auto& type = entry["type"].get_ref<const std::string&>();
    // Must come before the test for "value", which this form does not have.
    if (type == "string" && entry.contains("base64") && entry["base64"].is_string()) {
        auto bytes = base64Decode(entry["base64"].get_ref<const std::string&>());
        if (!bytes) {
            return std::nullopt;
        }
        return std::string(bytes->begin(), bytes->end());
    }
    if (!entry.contains("value")) {
        return std::nullopt;
    }
    const auto& value = entry["value"];
    if (type == "integer" && value.is_number_integer()) {
        // The reader holds non-negative numbers as unsigned. One above 9223372036854775807 would
        // turn negative in the conversion below, so it is refused.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (type == "bool" && value.is_boolean()) {
        return value.get<bool>();
    }
    if (type == "string" && value.is_string()) {
        return value.get<std::string>();
    }
    if (type == "data" && value.is_string()) {
        if (auto bytes = base64Decode(value.get_ref<const std::string&>())) {
            return *bytes;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ValueMap> parseStore(std::string_view text) {
    // The false turns exceptions off; broken text comes back as a discarded value.
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    ValueMap values;
    for (const auto& [key, entry] : document.items()) {
        auto value = fromJson(entry);
        if (!value) {
            return std::nullopt;
        }
        values.insert_or_assign(key, std::move(*value));
    }
    return values;
}

std::string format(const ValueMap& values) {
    // Starting from an object makes an empty map come out as "{}", which parseStore accepts; a
    // default Json would be written as "null".
    Json document = Json::object();
    for (const auto& [key, value] : values) {
        document[key] = toJson(value);
    }
    return document.dump(4) + "\n";
}

} // namespace dorvo::StoreFileFormat
