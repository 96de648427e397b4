// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/ApplicationActions.h"

#include "settings/Limits.h"

#include <cmath>

namespace dorvo::applicationActions {

namespace {

// A shift started by an action, or a break, lasts from 1 minute to a day.
constexpr Range kActionMinutes = kBreakRange;
// An accepted length may become a shift's length, so the build stops if actions could ask for more
// than a shift allows.
static_assert(kActionMinutes.maximum <= kShiftRange.maximum);

// Decides how read() treats the parameter: Nothing refuses a value, Minutes refuses its absence,
// and OptionalMinutes accepts both.
enum class Takes { Nothing, OptionalMinutes, Minutes };

struct Entry {
    const char* name;
    std::optional<ScriptedControl> control;
    Takes takes;
};

// The single list behind both lookup and names(), so a new row is found and listed at once, and
// row order is the listed order.
constexpr Entry kEntries[] = {
    {"toggle", ScriptedControl::Toggle, Takes::Nothing},
    {"activate", ScriptedControl::Activate, Takes::OptionalMinutes},
    {"pause", ScriptedControl::Pause, Takes::Nothing},
    {"smoko", ScriptedControl::Smoko, Takes::Minutes},
    {"settings", ScriptedControl::Settings, Takes::Nothing},
    {kHotKey, std::nullopt, Takes::Nothing},
};

// The match is exact and case-sensitive. The result points into the constant table, so it stays
// valid; an unknown name gives null.
const Entry* find(const QString& name) {
    for (const Entry& entry : kEntries) {
        if (name == QLatin1String(entry.name)) {
            return &entry;
        }
    }
    return nullptr;
}

// A whole number out of the value's own type; none for anything else.
std::optional<std::int64_t> wholeNumber(const QVariant& value) {
    // Switching on the stored type avoids QVariant's loose conversions: a bool true is refused,
    // not read as 1.
    switch (value.metaType().id()) {
    case QMetaType::UChar:
        return value.value<uchar>();
    case QMetaType::Short:
        return value.value<short>();
    case QMetaType::UShort:
        return value.value<ushort>();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
        return value.toUInt();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        auto number = value.toULongLong();
        // Anything above the limit becomes one past it, which read() refuses, so the cast below
        // only meets values that fit a signed number.
        if (number > static_cast<qulonglong>(kActionMinutes.maximum)) {
            return kActionMinutes.maximum + 1;
        }
        return static_cast<std::int64_t>(number);
    }
    case QMetaType::Double: {
        double number = value.toDouble();
        // 30.0 passes and 30.5 does not. The size bound keeps the cast defined, since converting a
        // double outside the integer's range is undefined; -5.0 passes here and fails the range
        // check in read().
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    case QMetaType::QString: {
        // Digits only: no sign, space or other notation.
        QString text = value.toString();
        // Nine digits cannot overflow the conversion below. Leading zeros count towards the nine,
        // so "0030" gives 30.
        if (text.isEmpty() || text.size() > 9) {
            return std::nullopt;
        }
        for (QChar c : text) {
            // Comparing with the ASCII digits also refuses the digits of other scripts.
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
        return text.toLongLong();
    }
    default:
        return std::nullopt;
    }
}

QString quoted(const QString& name) {
    constexpr int kLongest = 64;
    // Callers choose the name, so a refusal repeats at most 64 characters of it: a name of 65
    // loses its last one to an ellipsis.
    return QLatin1Char('"') + (name.size() > kLongest ? name.left(kLongest) + QChar(0x2026) : name) + QLatin1Char('"');
}

QString lengthWanted() {
    return QStringLiteral("a length in minutes, a whole number from %1 to %2")
        .arg(kActionMinutes.minimum)
        .arg(kActionMinutes.maximum);
}

} // namespace

QStringList names() {
    QStringList list;
    for (const Entry& entry : kEntries) {
        list << QLatin1String(entry.name);
    }
    return list;
}

// Checks run in order: name, number of values, presence, then the value itself. The first failure
// decides the sentence, so two values for "toggle" are refused for their count.
std::variant<ApplicationAction, QString> read(const QString& name, const QVariantList& parameter) {
    const Entry* entry = find(name);
    if (entry == nullptr) {
        return QStringLiteral("Dorvo has no action %1. Its actions: %2.")
            .arg(quoted(name), names().join(QStringLiteral(", ")));
    }
    if (parameter.size() > 1) {
        return QStringLiteral("The action %1 takes one value at most.").arg(quoted(name));
    }
    ApplicationAction action{name, entry->control, std::nullopt};
    if (parameter.isEmpty()) {
        if (entry->takes == Takes::Minutes) {
            // Both texts go into one arg() call, which fills the places in a single pass, so a
            // "%2" inside the name stays as it is.
            return QStringLiteral("The action %1 needs %2.").arg(quoted(name), lengthWanted());
        }
        // For an action with an optional length, minutes stays empty here, which tells the
        // receiver that none was given.
        return action;
    }
    if (entry->takes == Takes::Nothing) {
        return QStringLiteral("The action %1 takes no value.").arg(quoted(name));
    }
    auto minutes = wholeNumber(parameter.front());
    // A wrong type, a fraction and a number out of range such as 0 or 1441 all get the same
    // sentence.
    if (!minutes || !kActionMinutes.contains(*minutes)) {
        return QStringLiteral("The action %1 takes %2.").arg(quoted(name), lengthWanted());
    }
    action.minutes = minutes;
    return action;
}

} // namespace dorvo::applicationActions
