// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mascot/RigPlan.h"

namespace dorvo::SmokeCycle {

// The loop played on break, 6.4 s long and closed (its first and last keys are equal): hold, raise to the lips,
// draw, lower, exhale with the head tipped back, relax. Built once on first use and shared; not activating.
// The exhaled puff's age is not in the keys: whoever plays the loop sets it from the loop time.
const RigPlan& plan();

// Length of one loop, seconds.
inline constexpr double kLength = 6.4;

} // namespace dorvo::SmokeCycle
