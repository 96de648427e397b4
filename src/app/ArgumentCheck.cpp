// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArgumentCheck.h"

#include <utf8proc.h>

namespace dorvo {

// Walks the text after the prefix one code point at a time, so a multi-byte digit counts as one
// character. A bare "-psn_" passes because the loop never runs; "-psn_0_12" passes, and "-psn_0x"
// fails at the x.
bool isProcessSerialNumberArgument(std::string_view argument) {
    constexpr std::string_view prefix = "-psn_";
    if (!argument.starts_with(prefix)) {
        return false;
    }
    auto rest = argument.substr(prefix.size());
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(rest.data());
    auto remaining = static_cast<utf8proc_ssize_t>(rest.size());
    while (remaining > 0) {
        utf8proc_int32_t scalar = 0;
        auto length = utf8proc_iterate(bytes, remaining, &scalar);
        // A negative length is utf8proc's error code; adding it below would move the pointer
        // backwards and make remaining grow.
        if (length <= 0) {
            return false; // not UTF-8
        }
        if (scalar != '_') {
            auto category = utf8proc_category(scalar);
            if (category != UTF8PROC_CATEGORY_ND && category != UTF8PROC_CATEGORY_NL &&
                category != UTF8PROC_CATEGORY_NO) {
                return false;
            }
        }
        bytes += length;
        remaining -= length;
    }
    return true;
}

// An empty list passes.
bool acceptsArguments(std::span<const std::string> arguments) {
    for (const auto& argument : arguments) {
        if (!isProcessSerialNumberArgument(argument)) {
            return false;
        }
    }
    return true;
}

} // namespace dorvo
