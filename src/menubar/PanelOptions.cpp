// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/PanelOptions.h"

#include "windows/Quantity.h"

#include <set>

namespace dorvo {

namespace {

// Every value of a choice, titled by its stored spelling, in the settings' order.
template <class E> std::vector<MenuOption<E>> spelledOptions() {
    std::vector<MenuOption<E>> options;
    for (const auto& entry : ChoiceTable<E>::spellings) {
        // The length is passed explicitly, so the spelling needs no terminating zero.
        options.push_back(
            {QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())), entry.value});
    }
    return options;
}

} // namespace

std::vector<MenuOption<Mode>> modeOptions() {
    return spelledOptions<Mode>();
}

std::vector<MenuOption<AppAppearance>> appearanceOptions() {
    return spelledOptions<AppAppearance>();
}

std::vector<MenuOption<std::int64_t>> shiftLengthOptions(std::int64_t shift) {
    // The set both sorts and removes duplicates: a shift of 45 yields 15, 30, 45, 60, 120, while a
    // shift of 30 adds nothing.
    std::set<std::int64_t> lengths = {15, 30, 60, 120};
    if (shift > 0) {
        lengths.insert(shift);
    }
    std::vector<MenuOption<std::int64_t>> options;
    for (std::int64_t minutes : lengths) {
        options.push_back({quantity(minutes, "minute", "minutes"), minutes});
    }
    // Added after the loop because 0 would sort to the front of the set. A shift of 0 is kept out
    // of the set above, so it does not also appear as a count of minutes.
    options.push_back({QStringLiteral("Until I stop"), 0});
    return options;
}

QString distanceFootnote(std::int64_t distance, bool pointerMoves, bool givesWay) {
    // Tested first: when the pointer cannot move, neither the distance nor givesWay affects the
    // note.
    if (!pointerMoves) {
        return QStringLiteral("Shifts keep the system awake here without nudging.");
    }
    return QStringLiteral("Moves %1. %2")
        .arg(quantity(distance, "point", "points"))
        .arg(givesWay ? QStringLiteral("Gives way to your mouse and keyboard.")
                      : QStringLiteral("Can't see your input here to give way."));
}

} // namespace dorvo
