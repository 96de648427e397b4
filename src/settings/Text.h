// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode helpers for settings text (UTF-8 in std::string). A byte sequence that is not valid
// UTF-8 is never treated as acceptable text: it counts as containing a forbidden character and
// cannot be written to JSON.
namespace dorvo::Text {

// True when `value` is well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUtf8(std::string_view value);

// The canonical decomposition (NFD) of `value`; `value` unchanged when it is not valid UTF-8.
std::string decomposed(std::string_view value);

// True when `a` and `b` are canonically equivalent (their NFD forms are equal), so that a
// precomposed "é" equals "e" followed by a combining acute accent. Invalid UTF-8 compares by bytes.
bool canonicallyEqual(std::string_view a, std::string_view b);

// True when `value` holds a control or format character (general categories Cc and Cf), a
// bidirectional embedding, override or isolate control (U+202A-U+202E, U+2066-U+2069), or is
// not valid UTF-8.
bool hasForbiddenCharacter(std::string_view value);

// True for white space and line breaks: general category Z, U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);

// `value` without white space and line breaks at either end. Invalid UTF-8 stops the trimming
// at the first malformed byte.
std::string_view trimmed(std::string_view value);

// `value` made into text the settings checks accept as a name, or empty when nothing of it is left: a
// malformed UTF-8 byte becomes U+FFFD, tabs and line breaks become spaces, every other forbidden character
// (see hasForbiddenCharacter) is dropped, white space is trimmed from both ends, and what remains is cut to
// at most `maximum` UTF-8 bytes at a boundary between user-perceived characters (so a letter keeps its
// accents and an emoji its modifiers).
std::string cleanedName(std::string_view value, std::size_t maximum);

// The length of `value` in UTF-8 bytes.
inline std::size_t utf8Length(std::string_view value) {
    return value.size();
}

} // namespace dorvo::Text
