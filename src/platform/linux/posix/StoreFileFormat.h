// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DefaultsMap.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The text form of the settings file: one JSON object holding every key with its kind,
//     {"interval": {"type": "integer", "value": 30}, "dorvo.preferences.v5": {"type": "data", "value": "<base64>"}}
// Kinds are "integer", "bool", "string" and "data" (base64); a string that is not UTF-8 is kept as
// {"type": "string", "base64": "..."} so that it survives byte for byte. Plain C++; any thread.
namespace dorvo::StoreFileFormat {

using ValueMap = std::map<std::string, DefaultsValue, std::less<>>;

// Every value of `text`; absent unless the whole text is one object whose every entry has the shape
// `format` writes (one bad entry refuses the whole file, so nothing is half-loaded).
std::optional<ValueMap> parseStore(std::string_view text);

// The file's text for `values`, indented by four spaces, ending in a line break. Throws
// nlohmann::json::exception when a value cannot be written.
std::string format(const ValueMap& values);

} // namespace dorvo::StoreFileFormat
