// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace dorvo {

// The mascot's named phases. The animator reports only `Working` and `Smoking`.
enum class DorvoPose : int {
    Working = -1,
    Pocket = 0,
    Lighting = 1,
    Smoking = 2,
    Flicking = 3,
    LiftingBoot = 4,
    Grinding = 5,
};

} // namespace dorvo
