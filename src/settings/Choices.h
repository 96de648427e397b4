// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AppAppearance.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// The settings that pick one of a fixed set of values, each an enum with one table of the spellings the
// settings file stores, and `Choice`, the field type that holds one of them. A stored spelling outside the
// table is kept as it was read, so that the file reads and writes back unchanged; the settings checks refuse it.
namespace dorvo {

// How a working shift keeps the computer awake: by moving the pointer, by holding the idle-sleep inhibitor, or both.
enum class Mode { Wiggle, QuietKeepAwake, Both };

// The shape of the pointer movement.
enum class Pattern { Horizontal, Vertical, Circle };

// The global shortcut, or none.
enum class Shortcut { None, ControlOptionW, ControlOptionSpace, ControlOptionShiftW };

// What an app rule does: start a shift while its app runs, or hold shifts back while its app is in front.
enum class RuleAction { ActivateWhileOpen, PauseWhenFrontmost };

// One value and the text that stands for it in the settings file (and, for most choices, on screen).
template <class E> struct Spelling {
    E value;
    std::string_view text;
};

// The spellings of each choice, in the order the settings offer them.
template <class E> struct ChoiceTable;

template <> struct ChoiceTable<Mode> {
    static constexpr std::array<Spelling<Mode>, 3> spellings{{
        {Mode::Wiggle, "Wiggle"},
        {Mode::QuietKeepAwake, "Quiet keep awake"},
        {Mode::Both, "Both"},
    }};
};

template <> struct ChoiceTable<Pattern> {
    static constexpr std::array<Spelling<Pattern>, 3> spellings{{
        {Pattern::Horizontal, "Horizontal"},
        {Pattern::Vertical, "Vertical"},
        {Pattern::Circle, "Circle"},
    }};
};

template <> struct ChoiceTable<Shortcut> {
    static constexpr std::array<Spelling<Shortcut>, 4> spellings{{
        {Shortcut::None, "None"},
        {Shortcut::ControlOptionW, "⌃⌥W"},
        {Shortcut::ControlOptionSpace, "⌃⌥Space"},
        {Shortcut::ControlOptionShiftW, "⌃⌥⇧W"},
    }};
};

template <> struct ChoiceTable<RuleAction> {
    static constexpr std::array<Spelling<RuleAction>, 2> spellings{{
        {RuleAction::ActivateWhileOpen, "Activate while open"},
        {RuleAction::PauseWhenFrontmost, "Pause when frontmost"},
    }};
};

// The stored "appearance" setting.
template <> struct ChoiceTable<AppAppearance> {
    static constexpr std::array<Spelling<AppAppearance>, 3> spellings{{
        {AppAppearance::System, "System"},
        {AppAppearance::Light, "Light"},
        {AppAppearance::Dark, "Dark"},
    }};
};

// The stored spelling of `value`.
template <class E> constexpr std::string_view spelling(E value) {
    for (const auto& entry : ChoiceTable<E>::spellings) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    return {};
}

// The value spelled exactly `text`, if any.
template <class E> constexpr std::optional<E> fromSpelling(std::string_view text) {
    for (const auto& entry : ChoiceTable<E>::spellings) {
        if (entry.text == text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// Every value of the choice, in the table's order.
template <class E> constexpr std::array<E, ChoiceTable<E>::spellings.size()> allChoices() {
    std::array<E, ChoiceTable<E>::spellings.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = ChoiceTable<E>::spellings[i].value;
    }
    return values;
}

// True when the two stored texts are canonically equivalent Unicode (the records' rule for comparing text).
bool sameStoredText(std::string_view a, std::string_view b);

// A settings field that holds one value of `E`, or a stored text that spells none of them.
template <class E> class Choice {
public:
    constexpr Choice(E value) : value_(value) {}

    // The value `text` spells, or `text` kept as it is when it spells none.
    static Choice fromStored(std::string_view text) {
        if (auto value = fromSpelling<E>(text)) {
            return Choice(*value);
        }
        Choice other(E{});
        other.known_ = false;
        other.other_ = std::string(text);
        return other;
    }

    // Whether the field holds one of the values (the settings checks accept only those).
    bool known() const { return known_; }
    // The value, absent for a text that spells none.
    std::optional<E> value() const { return known_ ? std::optional<E>(value_) : std::nullopt; }
    // The text the settings file holds for this field.
    std::string_view stored() const { return known_ ? spelling(value_) : std::string_view(other_); }

    friend bool operator==(const Choice& choice, E value) { return choice.known_ && choice.value_ == value; }
    // Two values are equal when they are the same value, or their stored texts are canonically equivalent.
    friend bool operator==(const Choice& a, const Choice& b) {
        if (a.known_ && b.known_) {
            return a.value_ == b.value_;
        }
        return sameStoredText(a.stored(), b.stored());
    }

private:
    E value_;
    bool known_ = true;
    std::string other_;
};

// Writes the stored text (test output).
std::ostream& writeStoredText(std::ostream& out, std::string_view text);
template <class E> std::ostream& operator<<(std::ostream& out, const Choice<E>& choice) {
    return writeStoredText(out, choice.stored());
}

// The display on which the pointer may move: the one the pointer is on ("Cursor's screen"), or the one at a
// 1-based position in the system's list of screens ("Display 2"). Like `Choice`, a stored text that spells
// neither is kept as it was read.
class ScreenChoice {
public:
    static constexpr std::string_view kCursorScreen = "Cursor's screen";
    static constexpr std::string_view kDisplayPrefix = "Display ";

    static ScreenChoice cursorScreen() { return ScreenChoice(); }
    // "Display <number>". The settings checks accept only numbers 1 to 32.
    static ScreenChoice display(std::int64_t number);
    // The choice `text` spells: "Cursor's screen", or "Display " followed by a positive decimal number of at
    // most nine digits without leading zeros; any other text is kept as it is.
    static ScreenChoice fromStored(std::string_view text);

    bool isCursorScreen() const { return kind_ == Kind::CursorScreen; }
    // The display's 1-based position, absent for "Cursor's screen" and for a text that spells neither.
    std::optional<std::int64_t> displayNumber() const {
        return kind_ == Kind::Display ? std::optional<std::int64_t>(number_) : std::nullopt;
    }
    // The text the settings file holds for this field.
    std::string stored() const;

    // Same choice, or canonically equivalent stored texts.
    friend bool operator==(const ScreenChoice& a, const ScreenChoice& b);

private:
    enum class Kind { CursorScreen, Display, Other };

    Kind kind_ = Kind::CursorScreen;
    std::int64_t number_ = 0;
    std::string other_;
};

std::ostream& operator<<(std::ostream& out, const ScreenChoice& choice);

} // namespace dorvo
