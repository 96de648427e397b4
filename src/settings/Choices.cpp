// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Choices.h"

#include "settings/Text.h"

#include <ostream>

namespace dorvo {

namespace {

// Translates the screen choice between its stored text and a kind with a number, and compares
// stored texts by canonical equivalence. The digit limit keeps the parsed number at 999999999 or
// less, so the accumulation cannot overflow.
constexpr std::size_t kMaximumDisplayDigits = 9;

} // namespace

bool sameStoredText(std::string_view a, std::string_view b) {
    return Text::canonicallyEqual(a, b);
}

std::ostream& writeStoredText(std::ostream& out, std::string_view text) {
    return out << '"' << text << '"';
}

ScreenChoice ScreenChoice::display(std::int64_t number) {
    ScreenChoice choice;
    choice.kind_ = Kind::Display;
    choice.number_ = number;
    return choice;
}

ScreenChoice ScreenChoice::fromStored(std::string_view text) {
    if (text == kCursorScreen) {
        return cursorScreen();
    }
    if (text.starts_with(kDisplayPrefix)) {
        auto digits = text.substr(kDisplayPrefix.size());
        // A leading zero is refused because the number alone could not reproduce it: "Display 02"
        // would be written back as "Display 2".
        bool decimal = !digits.empty() && digits.size() <= kMaximumDisplayDigits && digits.front() != '0' &&
                       digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (decimal) {
            std::int64_t number = 0;
            for (char c : digits) {
                // For "12" the number goes from 0 to 1, then to 1 * 10 + 2 = 12.
                number = number * 10 + (c - '0');
            }
            return display(number);
        }
    }
    ScreenChoice other;
    other.kind_ = Kind::Other;
    other.other_ = std::string(text);
    return other;
}

std::string ScreenChoice::stored() const {
    switch (kind_) {
    case Kind::CursorScreen:
        return std::string(kCursorScreen);
    case Kind::Display:
        return std::string(kDisplayPrefix) + std::to_string(number_);
    case Kind::Other:
        break;
    }
    return other_;
}

bool operator==(const ScreenChoice& a, const ScreenChoice& b) {
    // Two cursor choices both carry number 0, so they compare equal here.
    if (a.kind_ != ScreenChoice::Kind::Other && a.kind_ == b.kind_) {
        return a.number_ == b.number_;
    }
    // Different kinds can still share a text: display(0) equals the kept text "Display 0".
    return sameStoredText(a.stored(), b.stored());
}

std::ostream& operator<<(std::ostream& out, const ScreenChoice& choice) {
    return writeStoredText(out, choice.stored());
}

} // namespace dorvo
