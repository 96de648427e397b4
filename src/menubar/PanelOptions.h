// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Choices.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvo {

// One entry of a drop-down choice: the title the menu shows and the value choosing it assigns.
template <typename T> struct MenuOption {
    QString title;
    T value;
};

// The shift modes, each titled by its stored spelling.
std::vector<MenuOption<Mode>> modeOptions();
// "System", "Light" and "Dark".
std::vector<MenuOption<AppAppearance>> appearanceOptions();
// The shift lengths: 15, 30, 60 and 120 minutes and the current `shift` when it is above 0, ascending and each
// once ("45 minutes"), then "Until I stop" (0).
std::vector<MenuOption<std::int64_t>> shiftLengthOptions(std::int64_t shift);
// The note under the settings: "Moves 3 points. Gives way to your mouse and keyboard." (singular for 1). Where
// nothing can move the pointer (`pointerMoves` false) or the session reports no input (`givesWay` false), it
// says so instead of promising either.
QString distanceFootnote(std::int64_t distance, bool pointerMoves = true, bool givesWay = true);

} // namespace dorvo
