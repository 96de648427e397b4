// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Text.h"

#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace dorvo::Text {

namespace {

// Calls `visit(scalar)` for each scalar of `value` and returns false at the first malformed byte.
template <class Visit> bool forEachScalar(std::string_view value, Visit&& visit) {
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(value.data());
    auto remaining = static_cast<utf8proc_ssize_t>(value.size());
    // A scalar takes one to four bytes, so the loop advances by the length utf8proc reports. An
    // empty `value` skips the loop and counts as well formed.
    while (remaining > 0) {
        utf8proc_int32_t scalar = 0;
        auto length = utf8proc_iterate(bytes, remaining, &scalar);
        if (length <= 0 || scalar < 0) {
            return false;
        }
        // A visitor that returns false ends the walk early, and the result is still true: false is
        // kept for malformed bytes alone. Bytes after an early stop have not been checked.
        if (!visit(static_cast<char32_t>(scalar), static_cast<std::size_t>(length))) {
            return true;
        }
        bytes += length;
        remaining -= length;
    }
    return true;
}

// Control and format characters (Cc, Cf) and the bidirectional embedding, override and isolate controls.
bool isForbidden(char32_t scalar) {
    auto category = utf8proc_category(static_cast<utf8proc_int32_t>(scalar));
    return category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF ||
           (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

// Four bytes are enough for the longest UTF-8 form of a scalar.
void appendScalar(std::string& text, char32_t scalar) {
    utf8proc_uint8_t bytes[4];
    auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), bytes);
    text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

bool isAscii(std::string_view value) {
    // The bytes are read as unsigned char because plain char may be signed, in which case a byte
    // such as 0xC3 would be negative and pass as ASCII.
    for (unsigned char c : value) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isValidUtf8(std::string_view value) {
    return forEachScalar(value, [](char32_t, std::size_t) { return true; });
}

std::string decomposed(std::string_view value) {
    if (isAscii(value) || value.empty()) {
        return std::string(value); // ASCII is its own decomposition
    }
    utf8proc_uint8_t* result = nullptr;
    auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(value.data()),
                               static_cast<utf8proc_ssize_t>(value.size()), &result,
                               static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    // utf8proc_map allocates its result with malloc, so it has to be released with free. The owner
    // is set up before the error check, so both returns release it; freeing null does nothing.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(result, &std::free);
    if (length < 0 || result == nullptr) {
        return std::string(value);
    }
    return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // ASCII text is already in NFD, so two ASCII strings whose bytes differ cannot be equivalent
    // and need no decomposition.
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return decomposed(a) == decomposed(b);
}

bool hasForbiddenCharacter(std::string_view value) {
    bool forbidden = false;
    // Stopping at a forbidden scalar makes forEachScalar return true, so the find is carried out
    // in `forbidden` and a false result is left to mean malformed UTF-8.
    bool wellFormed = forEachScalar(value, [&](char32_t scalar, std::size_t) {
        if (isForbidden(scalar)) {
            forbidden = true;
            return false;
        }
        return true;
    });
    return forbidden || !wellFormed;
}

bool isWhitespaceOrNewline(char32_t scalar) {
    // These are control characters (Cc), which the category test below would miss. U+00A0 passes
    // through Zs, while the zero-width space U+200B is a format character and is not white space
    // here.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    auto category = utf8proc_category(static_cast<utf8proc_int32_t>(scalar));
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

std::string cleanedName(std::string_view value, std::size_t maximum) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string clean;
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(value.data());
    auto remaining = static_cast<utf8proc_ssize_t>(value.size());
    while (remaining > 0) {
        utf8proc_int32_t scalar = 0;
        auto length = utf8proc_iterate(bytes, remaining, &scalar);
        // Only one byte is skipped after a failure, so decoding resumes at the next byte and valid
        // text behind the damage survives. Each skipped byte adds its own U+FFFD.
        if (length <= 0 || scalar < 0) {
            appendScalar(clean, kReplacement);
            length = 1;
        } else if (isForbidden(static_cast<char32_t>(scalar))) {
            // The white space test sits inside the forbidden branch because tabs and line feeds
            // are both: "A\tB" becomes "A B", whereas a zero-width space disappears and joins its
            // neighbours.
            if (isWhitespaceOrNewline(static_cast<char32_t>(scalar))) {
                clean += ' ';
            }
        } else {
            clean.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        }
        bytes += length;
        remaining -= length;
    }
    // The limit is applied after cleaning because the size can change both ways: U+FFFD takes
    // three bytes in place of one, and dropped characters take none.
    std::string name(trimmed(clean));
    if (name.size() <= maximum) {
        return name;
    }
    // The last boundary between user-perceived characters that leaves at most `maximum` bytes.
    std::size_t cut = 0;
    // `position` is the byte offset where the current scalar starts. With "abce", a combining
    // acute accent (two bytes) and a maximum of 4, `cut` reaches 3 at the "e"; the accent makes no
    // break and takes `position` to 6, which ends the walk, leaving "abc".
    std::size_t position = 0;
    utf8proc_int32_t previous = -1;
    // The break state runs through the whole walk, since some boundaries depend on more than two
    // scalars, such as flags made of regional indicator pairs. It must start at 0 and see the
    // pairs in order.
    utf8proc_int32_t state = 0;
    forEachScalar(name, [&](char32_t scalar, std::size_t length) {
        auto current = static_cast<utf8proc_int32_t>(scalar);
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, current, &state)) {
            cut = position;
        }
        previous = current;
        position += length;
        return position <= maximum;
    });
    // `cut` is still 0 when the first user-perceived character alone exceeds `maximum`, and the
    // name is then empty. The second trim removes white space that the cut has left at the end.
    name.resize(cut);
    return std::string(trimmed(name));
}

// The result is a view into `value`, so it must not outlive the caller's text. Text made only of
// white space gives an empty view.
std::string_view trimmed(std::string_view value) {
    std::size_t begin = 0;
    forEachScalar(value, [&](char32_t scalar, std::size_t length) {
        if (!isWhitespaceOrNewline(scalar)) {
            return false;
        }
        begin += length;
        return true;
    });
    // `end` moves only past scalars that are not white space, so inner spaces stay and a trailing
    // run is left out.
    std::size_t end = begin;
    std::size_t position = begin;
    bool wellFormed = forEachScalar(value.substr(begin), [&](char32_t scalar, std::size_t length) {
        position += length;
        if (!isWhitespaceOrNewline(scalar)) {
            end = position;
        }
        return true;
    });
    if (!wellFormed) {
        end = value.size(); // a malformed byte is not white space
    }
    return value.substr(begin, end - begin);
}

} // namespace dorvo::Text
